// The command bridge's door: the page's calls matched by name against the registry and
// run as their kind says, each answered exactly once.
//
//   Sync      in delivery order on the bridge's one request thread (never the window
//             thread, so a long command does not freeze the windows)
//   Async     on the worker pool, side by side with other calls
//   Blocking  on the blocking pool, which may wait on files and dialogs
//
// Before a command runs, the calling window must be one that may call it (window_rules.h);
// a call from another window is refused as a bare string.
//
// A command that throws answers other "task {n} panicked with message {quoted}" (or
// "task {n} panicked"), never ends the program. A name that is not registered is declined
// (invoke gives false, the shell answers "Command {} not found").
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "commands/call.h"
#include "shell/app_state.h"
#include "shell/ipc.h"

namespace tamsel::commands {

enum class Kind : std::uint8_t { Sync, Async, Blocking };

using Handler = Reply (*)(const Call& call);

struct CommandEntry {
  std::string_view name;
  Kind kind;
  Handler handler;
  // The payload keys the command reads, in its order, separated by commas ("rel,content");
  // the page's client is checked against them.
  std::string_view keys;
};

// The text of a task that ended by throwing: "task {n} panicked" or, with a message,
// "task {n} panicked with message {message quoted and escaped as JSON}".
std::string panic_text(std::uint64_t task, std::optional<std::string_view> message);

class Dispatcher {
 public:
  // `registry` must stay alive and unchanged while the dispatcher runs (the registry of
  // registry.h is a constant).
  Dispatcher(const AppHandle& app, std::span<const CommandEntry> registry);
  ~Dispatcher();  // waits for the commands that are running
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  // Takes the request and gives true for a registered name; false, leaving it unanswered,
  // for any other.
  bool invoke(shell::Request& request);

  shell::InvokeHandler handler() {
    return [this](shell::Request& request) { return invoke(request); };
  }

 private:
  struct Pools;
  const CommandEntry* find(std::string_view name) const;
  void run(const CommandEntry& entry, shell::Request request, std::uint64_t task);

  AppHandle app_;
  std::span<const CommandEntry> registry_;
  std::atomic<std::uint64_t> next_task_{1};
  std::unique_ptr<Pools> pools_;
};

}  // namespace tamsel::commands
