// Commands that the end-to-end tests call from the page of the real program, registered in
// test builds only and only for an `--automation` start: the two failure shapes, events
// from C++, a second window, a vault's picture folder made visible to the page, and the
// program's clock stopped at a time the test names. The
// bridge's own commands among them (bridge_commands) run through the real dispatcher: a
// command failure, a throwing blocking command, a wait that answers late, an answer of a
// size the caller names, and a command timed in-process (the benchmarks' anchor for the
// same command through the web view).
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>

#include "commands/dialogs.h"
#include "commands/dispatch.h"
#include "platform/clock.h"

#include "records/json_codec.h"
#include "records/json_writer.h"
#include "records/vault_records.h"
#include "shell/app_config.h"
#include "shell/app_state.h"
#include "shell/command_table.h"
#include "shell/shell.h"

namespace tamsel::e2e {

namespace {

// The system's clock until a test stops it. What depends on the age of a file measures it
// from the file's creation time, which nothing can set back: a test makes a file old by
// stopping the program's clock far enough after it was made.
class TestClock final : public platform::Clock {
 public:
  std::int64_t now_ms() const override {
    const std::int64_t stopped = stopped_.load();
    return stopped >= 0 ? stopped : system_.now_ms();
  }
  void stop_at(std::int64_t ms) { stopped_.store(ms); }

 private:
  platform::SystemClock system_;
  std::atomic<std::int64_t> stopped_{-1};
};

TestClock& the_test_clock() {
  static TestClock clock;
  return clock;
}

// The named member of the call's argument object, or an answer naming what was wrong.
const json::Node* member(shell::Request& request, const char* key) {
  const auto refuse = [&](const std::string& why) {
    std::move(request.responder)
        .fail_text("invalid args `" + std::string(key) + "` for command `" + request.command + "`: " + why);
  };
  if (std::holds_alternative<shell::Bytes>(request.payload)) {
    refuse("command " + request.command + " expected a value for key " + key +
           " but the IPC call used a bytes payload");
    return nullptr;
  }
  const json::Node& args = std::get<json::Node>(request.payload);
  if (args.type == json::Type::Object) {
    for (const json::Member& m : args.members) {
      if (m.name == key) return &m.value;
    }
  }
  refuse("command " + request.command + " missing required key " + key);
  return nullptr;
}

std::optional<std::string> string_member(shell::Request& request, const char* key) {
  const json::Node* node = member(request, key);
  if (node == nullptr) return std::nullopt;
  auto text = json::Codec<std::string>::read(*node);
  if (!text) {
    std::move(request.responder)
        .fail_text("invalid args `" + std::string(key) + "` for command `" + request.command + "`: " +
                   text.error().message);
    return std::nullopt;
  }
  return *text;
}

commands::Reply bridge_not_found(const commands::Call&) {
  return commands::reply_error(AppError::not_found("Missing.md"));
}

commands::Reply bridge_throws(const commands::Call&) { throw std::runtime_error("e2e \"boom\""); }

// Answers `ms` after waiting that long.
commands::Reply bridge_wait(const commands::Call& call) {
  auto ms = call.usize("ms");
  if (!ms) return commands::reply_refusal(ms.error());
  std::this_thread::sleep_for(std::chrono::milliseconds(*ms));
  return commands::reply_value(*ms);
}

// Shows the folder dialog and answers the chosen folder, or null when it was cancelled.
commands::Reply bridge_folder_dialog(const commands::Call& call) {
  const auto folder = commands::folder_dialog_blocking(call.app());
  return folder ? commands::reply_value(*folder) : commands::reply_null();
}

// One element of e2e_blob's answer: mixed scripts, quotes, a backslash and a line break, so
// that an answer read with the wrong encoding or cut between two reads shows. The page
// builds the same text to compare.
std::string blob_element(std::uint64_t i) {
  return "row " + std::to_string(i) + " na\u00efve \u6771\u4eac \U0001f389 \"q\" \\ \n end";
}

// A JSON array of blob_element(0), blob_element(1), … as many as fit, its compact text
// padded with spaces before the closing bracket to `bytes` bytes exactly ("[]" below 2). With
// `fail`, that text is the failure instead, as a bare string.
commands::Reply bridge_blob(const commands::Call& call) {
  auto bytes = call.usize("bytes");
  if (!bytes) return commands::reply_refusal(bytes.error());
  auto fail = call.arg<std::optional<bool>>("fail");
  if (!fail) return commands::reply_refusal(fail.error());
  std::string text = "[";
  for (std::uint64_t i = 0;; ++i) {
    std::string piece = i > 0 ? "," : "";
    json::append_string(piece, blob_element(i));
    if (text.size() + piece.size() + 1 > *bytes) break;
    text += piece;
  }
  if (text.size() + 1 < *bytes) text.append(*bytes - text.size() - 1, ' ');
  text += ']';
  if (fail->value_or(false)) return commands::reply_refusal({std::move(text)});
  return text;
}

// Runs `command` with `args` in-process `runs` times, one after the other, through the same
// routing as a call of the main window's page, and answers the time of each run from the
// routing to its answer, the answer's size and whether it was a success.
commands::Reply bridge_in_process(const commands::Call& call) {
  auto command = call.arg<std::string>("command");
  if (!command) return commands::reply_refusal(command.error());
  auto args = call.arg<nlohmann::json>("args");
  if (!args) return commands::reply_refusal(args.error());
  auto runs = call.usize("runs");
  if (!runs) return commands::reply_refusal(runs.error());
  auto* core = dynamic_cast<shell::ShellCore*>(&call.app().shell());
  if (core == nullptr) return commands::reply_error(AppError::other("no shell to route through"));
  const std::string body = args->dump();
  nlohmann::json ms = nlohmann::json::array();
  std::size_t size = 0;
  bool ok = true;
  for (std::uint64_t run = 0; run < *runs; ++run) {
    struct Answer {
      shell::AnswerKind kind;
      std::size_t size;
      std::chrono::steady_clock::time_point at;
    };
    std::promise<Answer> promise;
    std::future<Answer> answered = promise.get_future();
    const auto start = std::chrono::steady_clock::now();
    auto payload = shell::read_call_body(*command, "application/json", body);
    if (auto* failure = std::get_if<std::string>(&payload)) return commands::reply_refusal({*failure});
    core->route(shell::Request{*command, std::move(std::get<shell::Payload>(payload)), "main",
                               shell::Responder([&promise](shell::AnswerKind kind, std::string text) {
                                 promise.set_value({kind, text.size(), std::chrono::steady_clock::now()});
                               })});
    const Answer answer = answered.get();
    ms.push_back(std::chrono::duration<double, std::milli>(answer.at - start).count());
    size = answer.size;
    ok = ok && answer.kind == shell::AnswerKind::Ok;
  }
  return json::value_to_compact(nlohmann::json{{"ms", ms}, {"bytes", size}, {"ok", ok}});
}

constexpr auto kBridgeCommands = std::to_array<commands::CommandEntry>({
    {"e2e_not_found", commands::Kind::Sync, bridge_not_found, ""},
    {"e2e_throws", commands::Kind::Blocking, bridge_throws, ""},
    {"e2e_wait", commands::Kind::Async, bridge_wait, "ms"},
    {"e2e_folder_dialog", commands::Kind::Blocking, bridge_folder_dialog, ""},
    {"e2e_blob", commands::Kind::Async, bridge_blob, "bytes,fail"},
    {"e2e_in_process", commands::Kind::Blocking, bridge_in_process, "command,args,runs"},
});

}  // namespace

std::span<const commands::CommandEntry> bridge_commands() { return kBridgeCommands; }

const platform::Clock& test_clock() { return the_test_clock(); }

void register_commands(shell::CommandTable& commands, const AppHandle& app) {
  commands.add("e2e_stop_clock", [](shell::Request& request) {
    const json::Node* value = member(request, "ms");
    if (value == nullptr) return;
    const auto ms = json::Codec<std::int64_t>::read(*value);
    if (!ms || *ms < 0) return std::move(request.responder).fail_text("invalid args `ms` for command `e2e_stop_clock`");
    the_test_clock().stop_at(*ms);
    std::move(request.responder).succeed("null");
  });
  commands.add("e2e_echo", [](shell::Request& request) {
    const json::Node* value = member(request, "value");
    if (value == nullptr) return;
    std::move(request.responder).succeed(json::to_compact(json::Codec<nlohmann::json>::read(*value).value()));
  });
  commands.add("e2e_fail", [](shell::Request& request) {
    std::move(request.responder).fail_value(json::value_to_compact(app_error_to_value(AppError::not_found("Missing.md"))));
  });
  commands.add("e2e_emit", [app](shell::Request& request) {
    const auto event = string_member(request, "event");
    if (!event) return;
    const json::Node* payload = member(request, "payload");
    if (payload == nullptr) return;
    const std::string text = json::to_compact(json::Codec<nlohmann::json>::read(*payload).value());
    std::string target;
    for (const json::Member& m : std::get<json::Node>(request.payload).members) {
      if (m.name == "target" && m.value.type == json::Type::String) target = m.value.string;
    }
    auto sent = target.empty() ? app.shell().emit(*event, text) : app.shell().emit_to(target, *event, text);
    if (!sent) return std::move(request.responder).fail_text(sent.error().payload());
    std::move(request.responder).succeed("null");
  });
  commands.add("e2e_open_vault", [app](shell::Request& request) {
    const auto path = string_member(request, "path");
    if (!path) return;
    app.state<AppState>().set_current_vault(*path);
    allow_vault_assets(app, *path);
    std::move(request.responder).succeed("null");
  });
  commands.add("e2e_open_window", [app](shell::Request& request) {
    const auto label = string_member(request, "label");
    if (!label) return;
    shell::WindowConfig config{.label = *label, .title = "Settings", .width = 920, .height = 660,
                               .min_width = 640, .min_height = 460};
    auto made = app.shell().create_window(config);
    if (!made) return std::move(request.responder).fail_text(made.error().payload());
    std::move(request.responder).succeed("null");
  });
}

}  // namespace tamsel::e2e
