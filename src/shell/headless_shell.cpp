/*
 * Plays the desktop shell in memory: a call is routed and its answer awaited, and what the
 * application asks of the shell is written to records that tests read back. mutex_ guards all of
 * these records, and the reading methods return copies, so a result does not change when another
 * thread goes on working. The mutex is not recursive, so callbacks and methods that lock it
 * themselves are called after it is released. Window labels are unique, which lets a search stop
 * at its first match.
 */
#include "shell/headless_shell.h"

#include <algorithm>
#include <chrono>
#include <future>

namespace tamsel::shell {

HeadlessShell::Answer HeadlessShell::call(std::string_view label, std::string_view command, std::string_view body,
                                          std::string_view content_type, int timeout_ms) {
  // Shared with the responder, so the promise outlives this call when the wait below gives up; a
  // late answer then sets a value that nobody reads.
  auto promise = std::make_shared<std::promise<Answer>>();
  std::future<Answer> answer = promise->get_future();
  Responder responder([promise](AnswerKind kind, std::string text) { promise->set_value({kind, std::move(text)}); });
  // The same bound on a call's body as the web view's transport.
  std::variant<Payload, std::string> payload = std::string("the call's payload is larger than 64 MiB");
  // The variant starts out holding the refusal, so a body over the limit keeps it and is never
  // parsed; a body of exactly kMaxCallBytes is still read. A failure of read_call_body arrives as
  // the same alternative.
  if (body.size() <= kMaxCallBytes) payload = read_call_body(command, content_type, body);
  if (auto* failure = std::get_if<std::string>(&payload)) {
    // Answered through the responder like any other failure, so the caller gets it from the future
    // below; the call is not routed.
    std::move(responder).fail_text(*failure);
  } else {
    route(Request{std::string(command), std::move(std::get<Payload>(payload)), std::string(label),
                  std::move(responder)});
  }
  // The time counts from the return of route, so work that route does on this thread is not
  // limited by it.
  if (answer.wait_for(std::chrono::milliseconds(timeout_ms)) != std::future_status::ready) {
    // The inner quotes make the text a JSON string, as json_text is JSON.
    return Answer{AnswerKind::Error, "\"no answer in time\""};
  }
  return answer.get();
}

void HeadlessShell::script_dialog(DialogAnswer answer) {
  std::lock_guard lock(mutex_);
  dialog_script_.push_back(std::move(answer));
}

std::vector<HeadlessShell::Emitted> HeadlessShell::emitted() const {
  std::lock_guard lock(mutex_);
  return emitted_;
}

std::optional<HeadlessShell::Window> HeadlessShell::window(std::string_view label) const {
  std::lock_guard lock(mutex_);
  for (const Window& w : windows_) {
    // A copy of the record: actions asked later show up only when the window is asked for again.
    if (w.config.label == label) return w;
  }
  return std::nullopt;
}

std::vector<std::string> HeadlessShell::opened_urls() const {
  std::lock_guard lock(mutex_);
  return urls_;
}

std::vector<DialogRequest> HeadlessShell::dialogs() const {
  std::lock_guard lock(mutex_);
  return dialogs_;
}

std::vector<HeadlessShell::Printed> HeadlessShell::prints() const {
  std::lock_guard lock(mutex_);
  return prints_;
}

Result<void> HeadlessShell::print_page(std::string_view label, const PrintSetup& setup) {
  std::lock_guard lock(mutex_);
  // Checked under the same lock as the record is made, so the window cannot be closed in between.
  if (std::none_of(windows_.begin(), windows_.end(), [&](const Window& w) { return w.config.label == label; })) {
    return fail(AppError::other("window not found: " + std::string(label)));
  }
  prints_.push_back(Printed{std::string(label), setup});
  return {};
}

std::optional<int> HeadlessShell::exit_code() const {
  std::lock_guard lock(mutex_);
  return exit_code_;
}

Result<void> HeadlessShell::create_window(const WindowConfig& config) {
  std::lock_guard lock(mutex_);
  for (const Window& w : windows_) {
    if (w.config.label == config.label) {
      return fail(AppError::other("a window with the label `" + config.label + "` already exists"));
    }
  }
  // Visibility and focus start as configured; the window is not minimized and has no actions yet.
  windows_.push_back(Window{config, config.visible, false, config.focus, {}});
  return {};
}

// window() takes mutex_, so this must not be called with the lock held.
bool HeadlessShell::has_window(std::string_view label) const { return window(label).has_value(); }

std::vector<std::string> HeadlessShell::window_labels() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const Window& w : windows_) out.push_back(w.config.label);
  return out;
}

Result<void> HeadlessShell::window_action(std::string_view label, WindowAction action) {
  // Carried out of the locked block, so that the error and the steps after a close happen without
  // the lock.
  bool found = false;
  {
    std::lock_guard lock(mutex_);
    const auto it = std::find_if(windows_.begin(), windows_.end(), [&](const Window& w) { return w.config.label == label; });
    if (it != windows_.end()) {
      found = true;
      it->actions.push_back(action);
      switch (action) {
        case WindowAction::Show:
          it->visible = true;
          break;
        case WindowAction::Unminimize:
          it->minimized = false;
          break;
        case WindowAction::Focus:
          it->focused = true;
          break;
        case WindowAction::Hide:
          it->visible = false;
          break;
        case WindowAction::Close:
          // The record goes with its list of actions, so a closed window's Close cannot be read
          // back; the iterator is invalid from here on.
          windows_.erase(it);
          break;
      }
    }
  }
  if (!found) return fail(AppError::other("window not found: " + std::string(label)));
  // Outside the lock because exit, the member that records the code, takes mutex_ itself and would
  // otherwise block here.
  if (action == WindowAction::Close) {
    forget_listeners(label);
    // As in the desktop program: closing the main window ends the program.
    if (label == "main") exit(0);
  }
  return {};
}

Result<void> HeadlessShell::emit(std::string_view event, std::string_view payload) {
  std::lock_guard lock(mutex_);
  emitted_.push_back(Emitted{"", std::string(event), std::string(payload)});
  return {};
}

Result<void> HeadlessShell::emit_to(std::string_view label, std::string_view event, std::string_view payload) {
  std::lock_guard lock(mutex_);
  // The label is not checked against the windows: an event for an unknown one is recorded and
  // succeeds too.
  emitted_.push_back(Emitted{std::string(label), std::string(event), std::string(payload)});
  return {};
}

void HeadlessShell::open_external(std::string url) {
  std::lock_guard lock(mutex_);
  urls_.push_back(std::move(url));
}

void HeadlessShell::show_dialog(DialogRequest request, std::function<void(DialogAnswer)> done) {
  DialogAnswer answer;
  {
    std::lock_guard lock(mutex_);
    dialogs_.push_back(std::move(request));
    // With an empty script the dialog gets a default-constructed DialogAnswer. Scripted answers
    // are used up in the order they were queued.
    if (!dialog_script_.empty()) {
      answer = std::move(dialog_script_.front());
      dialog_script_.pop_front();
    }
  }
  // Called on the asking thread before show_dialog returns, and without the lock, so it may use
  // the shell again, for example to open another dialog.
  done(std::move(answer));
}

void HeadlessShell::exit(int code) {
  std::lock_guard lock(mutex_);
  // The first code stays: after exit(3), closing the main window asks for 0 but exit_code() still
  // gives 3.
  if (!exit_code_) exit_code_ = code;
}

Result<nlohmann::json> HeadlessShell::window_command(std::string_view label, std::string_view command,
                                                     const nlohmann::json& args) {
  // One copy answers the whole command. Title and size come from the configuration, the three
  // flags from what window_action last set.
  const auto w = window(label);
  if (!w) return fail(AppError::other("window not found: " + std::string(label)));
  if (command == "title") return nlohmann::json(w->config.title);
  if (command == "inner_size") return nlohmann::json{{"width", w->config.width}, {"height", w->config.height}};
  if (command == "is_visible") return nlohmann::json(w->visible);
  if (command == "is_minimized") return nlohmann::json(w->minimized);
  if (command == "is_focused") return nlohmann::json(w->focused);
  // Accepted with a null answer and no change to the record, whereas a command not named here
  // fails below.
  if (command == "set_theme" || command == "start_dragging" || command == "internal_toggle_maximize") {
    (void)args;
    return nlohmann::json(nullptr);
  }
  return fail(AppError::other("command plugin:window|" + std::string(command) + " is not available on this system"));
}

}  // namespace tamsel::shell
