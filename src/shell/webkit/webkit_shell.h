// The shell of the desktop program over GTK 3 and WebKitGTK 4.1.
//
// One web context serves every window. Three URI schemes are registered on it: the page
// scheme "tamsel-app" answers from the embedded asset table (HTML pages with the content
// security policy as a response header), "ipc" carries the page's calls (see
// src/shell/README.md) and "asset" serves local files inside the run-time scopes. Views
// show only the application's origin; calls from any other origin are refused unanswered.
//
// GTK is used on the main thread only: the members of Shell hand their work to it when
// called from another thread, and answers given on other threads are carried back to it.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "shell/shell.h"

namespace tamsel::shell {

struct WebKitShellOptions {
  // Lets WebKitWebDriver drive the program (its views are made for automation).
  bool automation = false;
  // Prints "tamsel: first paint at {unix ms}" on standard error once the main window's
  // page has painted.
  bool trace_startup = false;
  // With automation only: a print goes without a dialog straight to a PDF file at this
  // path, so that a test can read back what was printed. Empty: the system print dialog.
  std::string print_to_file;
  // With automation only: save dialogs are not shown and answer this path at once, so that
  // a test can export without a window it cannot drive. Empty: the dialogs are shown.
  std::string save_dialog_answer;
  // A close request of a window (its label): the hook may end the program; when it
  // does not, the window closes.
  std::function<void(const std::string& label)> on_close_requested;
};

class WebKitShell final : public ShellCore {
 public:
  // Call after gtk_init_check succeeded.
  WebKitShell(const ApplicationContext& context, WebKitShellOptions options);
  ~WebKitShell() override;

  // Runs the event loop until exit() is asked for; gives the exit code.
  int run();

  // Runs `work` on the main thread (now when called there).
  void post(std::function<void()> work);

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
  // Ends the program once the page of window `label` has written what it holds unsaved
  // (its "__tamselFlushNotes" function settled), or after `bound` at the latest. The window
  // stays open meanwhile; a page without the function ends the program at once.
  void exit_after_page_flush(const std::string& label, int code, std::chrono::milliseconds bound);

  struct Impl;

 protected:
  Result<nlohmann::json> window_command(std::string_view label, std::string_view command,
                                        const nlohmann::json& args) override;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace tamsel::shell
