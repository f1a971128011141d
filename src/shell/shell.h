// The web-view shell as the application sees it: windows by label, events to every window
// or to one, the asset scopes, the system's handler for links, dialogs, and the end of
// the program, printing a window's page. Two implementations: the WebKitGTK one of the desktop program
// (shell/webkit/) and the headless one for tests (headless_shell.h), which share the
// routing of the page's calls in ShellCore.
//
// Every member may be called from any thread; whatever must run on the window thread is
// handed to it. Nothing here waits on the window thread while on it.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "shell/app_config.h"
#include "shell/asset_scope.h"
#include "shell/ipc.h"
#include "shell/permissions.h"

namespace tamsel::shell {

enum class WindowAction { Show, Unminimize, Focus, Hide, Close };

// A native dialog asked for by a command or by the page.
struct DialogRequest {
  enum class Kind { Message, Ask, Confirm, Open, Save, PickFolder } kind = Kind::Message;
  std::string window_label;  // the parent window
  std::string title;
  std::string message;       // message, ask, confirm
  std::string default_name;  // save
  bool multiple = false;     // open
  // open and save: filter name → extensions without the dot.
  std::vector<std::pair<std::string, std::vector<std::string>>> filters;
};

// The user's answer: for file dialogs the chosen paths (empty when cancelled); for
// ask and confirm whether the user agreed.
struct DialogAnswer {
  std::vector<std::string> paths;
  bool accepted = false;
};

// The starting settings of a print: the paper (System: the system's own choice) and the
// margin on every side of the page.
struct PrintSetup {
  enum class Paper { System, A4, Letter, A5 } paper = Paper::System;
  double margin_mm = 14;
  friend bool operator==(const PrintSetup&, const PrintSetup&) = default;
};

class Shell {
 public:
  virtual ~Shell() = default;

  // Creates a window on a page of the application. Other with the shell's text when it
  // cannot be made; a label that exists already is refused.
  virtual Result<void> create_window(const WindowConfig& config) = 0;
  virtual bool has_window(std::string_view label) const = 0;
  virtual std::vector<std::string> window_labels() const = 0;
  // Other "window not found: {}" for an unknown label.
  virtual Result<void> window_action(std::string_view label, WindowAction action) = 0;

  // Asks the web view of the window `label` to print its page through the system print
  // dialog, which also saves PDF files, starting from `setup`; does not wait for the user.
  // Other "window not found: {}" for an unknown label.
  virtual Result<void> print_page(std::string_view label, const PrintSetup& setup) = 0;

  // An event to every window's page that listens to it, or to the window `label` only.
  // `payload` is JSON text.
  virtual Result<void> emit(std::string_view event, std::string_view payload) = 0;
  virtual Result<void> emit_to(std::string_view label, std::string_view event, std::string_view payload) = 0;

  virtual AssetScope& asset_scope() = 0;

  // Hands a link to the system's handler (`xdg-open` by argument vector), without
  // waiting for it.
  virtual void open_external(std::string url) = 0;

  // Shows a dialog; `done` gets the answer on some thread once the user has answered.
  virtual void show_dialog(DialogRequest request, std::function<void(DialogAnswer)> done) = 0;

  // Ends the program with `code`: the event loop finishes, the exit hook runs, the
  // process ends.
  virtual void exit(int code) = 0;
};

// What both implementations share: the application's command handler, the permission
// check and the shell's own commands, and which events each window listens to.
class ShellCore : public Shell {
 public:
  explicit ShellCore(const ApplicationContext& context);
  ~ShellCore() override;

  const ApplicationContext& context() const { return context_; }
  void set_invoke_handler(InvokeHandler handler) { invoke_ = std::move(handler); }
  AssetScope& asset_scope() override { return assets_; }

  // Routes one call from the page of `request.window_label`: a "plugin:" name to the
  // permission check and the shell's own command, any other to the command handler,
  // which may decline it ("Command {} not found"). Answers exactly once.
  void route(Request request);

  // The windows whose pages listen to `event` (every window when `label` is empty,
  // else that one if it listens).
  std::vector<std::string> listeners_of(std::string_view event, std::string_view label) const;
  // A window's page is gone: its listeners are forgotten.
  void forget_listeners(std::string_view label);

  // The process plugin's restart: the program ends and runs `program` (the installed
  // executable) again with its own arguments. Without a handler restart is refused.
  void set_restart_handler(std::function<void(std::filesystem::path program)> handler) {
    restart_ = std::move(handler);
  }
  // Abandons the updater's downloads and waits for them; no progress event is sent after
  // it. The implementation calls it when its event loop has ended, before it goes.
  void end_updates();

 protected:
  // Window commands of the page ("plugin:window|title"), answered by the implementation.
  virtual Result<nlohmann::json> window_command(std::string_view label, std::string_view command,
                                                const nlohmann::json& args) = 0;

 private:
  void shell_command(Request request, const ScopeValues* scope);
  void updater_command(std::string_view name, const nlohmann::json& args, Request request);

  const ApplicationContext& context_;
  InvokeHandler invoke_;
  std::function<void(std::filesystem::path)> restart_;
  // The updater plugin's state and its network work, which runs off the window thread.
  struct Updates;
  std::shared_ptr<Updates> updates_;
  AssetScope assets_;
  mutable std::mutex listeners_mutex_;
  // label → event → listener ids
  std::map<std::string, std::map<std::string, std::set<std::uint64_t>, std::less<>>, std::less<>> listeners_;
};

}  // namespace tamsel::shell
