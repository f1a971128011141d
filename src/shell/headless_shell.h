// The shell without a display, for tests: the same routing of calls (permission check,
// the shell's own commands, the application's command handler) as the desktop program,
// windows kept as records, every emitted event recorded, dialogs answered from a script,
// the pages asked to print recorded, and the exit code kept instead of ending the process.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/shell.h"

namespace tamsel::shell {

class HeadlessShell final : public ShellCore {
 public:
  struct Window {
    WindowConfig config;
    bool visible = true;
    bool minimized = false;
    bool focused = false;
    std::vector<WindowAction> actions;  // in the order asked
  };
  struct Emitted {
    std::string target;  // "" for every window
    std::string event;
    std::string payload;
  };
  struct Printed {
    std::string label;
    PrintSetup setup;
  };
  struct Answer {
    AnswerKind kind;
    std::string json_text;
  };

  explicit HeadlessShell(const ApplicationContext& context) : ShellCore(context) {}

  // A call from the page of `label`, as the web view would make it; waits for the answer
  // (from any thread) for at most `timeout_ms`. A body over 64 MiB is refused as the web
  // view's transport refuses it.
  Answer call(std::string_view label, std::string_view command, std::string_view body,
              std::string_view content_type = "application/json", int timeout_ms = 10000);

  // Queues the answer of the next dialog.
  void script_dialog(DialogAnswer answer);

  std::vector<Emitted> emitted() const;
  std::optional<Window> window(std::string_view label) const;
  std::vector<std::string> opened_urls() const;
  std::vector<DialogRequest> dialogs() const;
  // The pages asked to print, in order.
  std::vector<Printed> prints() const;
  std::optional<int> exit_code() const;

  // Shell
  Result<void> create_window(const WindowConfig& config) override;
  bool has_window(std::string_view label) const override;
  std::vector<std::string> window_labels() const override;
  Result<void> window_action(std::string_view label, WindowAction action) override;
  Result<void> print_page(std::string_view label, const PrintSetup& setup) override;
  Result<void> emit(std::string_view event, std::string_view payload) override;
  Result<void> emit_to(std::string_view label, std::string_view event, std::string_view payload) override;
  void open_external(std::string url) override;
  void show_dialog(DialogRequest request, std::function<void(DialogAnswer)> done) override;
  void exit(int code) override;

 protected:
  Result<nlohmann::json> window_command(std::string_view label, std::string_view command,
                                        const nlohmann::json& args) override;

 private:
  mutable std::mutex mutex_;
  std::vector<Window> windows_;
  std::vector<Emitted> emitted_;
  std::vector<std::string> urls_;
  std::vector<DialogRequest> dialogs_;
  std::vector<Printed> prints_;
  std::deque<DialogAnswer> dialog_script_;
  std::optional<int> exit_code_;
};

}  // namespace tamsel::shell
