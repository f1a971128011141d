#include "commands/vault_commands.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <iostream>
#include <string_view>
#include <system_error>

#include "base/unicode.h"
#include "commands/dialogs.h"
#include "platform/fs.h"
#include "shell/backups.h"
#include "shell/open_links.h"
#include "shell/opening_list.h"
#include "shell/watcher.h"
#include "vault_setup/agent_guide.h"
#include "vault_setup/guide.h"
#include "vault_setup/legacy.h"
#include "vault_store/layout.h"
#include "vault_store/temp_files.h"

namespace tamsel::commands {

namespace fs = std::filesystem;

namespace {

// The interface actions that are counted; any other name is dropped.
constexpr std::array<std::string_view, 26> kUsageEvents = {
    "split",        "app_open",       "view_projects", "palette",       "import",       "view_graph",
    "board_view",   "focus_mode",     "export_pdf",    "export_html",   "export_copy",  "view_library",
    "find_replace", "note_history",   "zoom",          "paragraph_focus", "search_panel", "issue_status",
    "issue_priority", "issue_move",   "issue_add",     "issue_capture", "issue_promote", "issue_brief",
    "tasks_project", "agent_activity"};

// The two dialogs of the main window that the settings window may ask for.
constexpr std::array<std::string_view, 2> kMainDialogs = {"whatsNew", "import"};

// A path as the page shows it: its text, with bytes that are not UTF-8 replaced.
std::string display_text(const fs::path& path) { return unicode::repair_utf8(path.string()); }

// The last named component of a path ("/a/b/" gives "b"); none for a root or a path that
// ends in "..".
std::optional<std::string> last_component(const fs::path& path) {
  std::optional<std::string> last;
  for (const fs::path& part : path) {
    const std::string text = part.string();
    if (text.empty() || text == "." || part == path.root_name() || part == path.root_directory()) continue;
    last = text;
  }
  if (!last || *last == "..") return std::nullopt;
  return unicode::repair_utf8(*last);
}

// The searches' texts are read shortly after the vault opens, once the first listing of its
// notes has been answered, so that the first search is as quick as the next ones.
constexpr std::chrono::milliseconds kPrepareSearchDelay{1500};

// Where the open vault's own threads start: the vault watcher (the one of an earlier
// opening ends by itself), the automatic backup thread (it ends when a newer one starts)
// and the reading of the searches' texts (it ends when the next vault's begins).
void start_vault_threads(const AppHandle& app, const fs::path& root) {
  spawn_watcher_thread(app, root);
  spawn_backup_thread(app, root);
  app.state<AppState>().note_texts().prepare(root, kPrepareSearchDelay);
}

shell::WindowConfig settings_window_config() {
  shell::WindowConfig config;
  config.label = "settings";
  config.page = "index.html";
  config.title = "Settings";
  config.width = 920;
  config.height = 660;
  config.min_width = 640;
  config.min_height = 460;
  return config;
}

// Brings an existing window forward; what each step gives is of no consequence.
void bring_forward(shell::Shell& shell, std::string_view label) {
  (void)shell.window_action(label, shell::WindowAction::Unminimize);
  (void)shell.window_action(label, shell::WindowAction::Show);
  (void)shell.window_action(label, shell::WindowAction::Focus);
}

// The answer of choose_vault and create_vault for a dialog's result.
Reply open_chosen(const Call& call, const std::optional<std::string>& location, bool create) {
  if (!location) return reply_null();
  auto folder = dialog_location_to_path(*location);
  if (!folder) return reply_error(folder.error());
  if (create) {
    std::error_code ec;
    fs::create_directories(*folder, ec);
    if (ec) return reply_error(AppError::io(ec));
  }
  return reply(open_vault(call.app(), *folder));
}

}  // namespace

Result<OpenedVault> open_vault(const AppHandle& app, const fs::path& folder) {
  SettingsStore& settings = app.services().settings;
  const bool had_app_folder = vault_store::is_vault_folder(folder);
  if (auto laid_out = vault_store::ensure_vault_layout(folder); !laid_out) return fail(laid_out.error());
  // Each of these only adds to the vault; one that fails must not keep it from opening.
  (void)legacy::migrate_legacy_data(folder, app.services().clock);
  (void)agent_guide::write_agent_guide(folder);
  // What saves killed halfway left behind would otherwise stay hidden in the notes folder
  // for good, and go into every backup.
  vault_store::remove_stale_temp_files(folder, app.services().clock);
  if (!had_app_folder) {
    (void)guide::write_guide_notes(folder, settings.load_config().language == Language::ZhCN);
  }
  allow_vault_assets(app, folder);
  app.state<AppState>().set_current_vault(folder);
  start_vault_threads(app, folder);

  const std::string root_text = display_text(folder);
  // The vault is open by now: a settings file that cannot be written only costs reopening
  // it at the next start, so the page still gets its vault.
  if (auto saved = settings.set_vault_path(root_text); !saved) {
    std::cerr << "tamsel: could not save the vault path: " << saved.error().message() << '\n';
  }
  auto tree = vault_store::list_note_tree(folder);
  if (!tree) return fail(tree.error());

  const AppConfig config = settings.load_config();
  return OpenedVault{root_text,
                     last_component(folder).value_or("Vault"),
                     std::move(*tree),
                     config.theme,
                     config.lightPalette,
                     config.darkPalette,
                     config.outlineSound,
                     config.cursorAnimation,
                     config.imageUpload};
}

Result<fs::path> app_data_dir(const AppHandle& app) {
  auto folder = platform::user_folder_path(app.services().env);
  if (!folder) return fail(AppError::other("unknown path"));
  return *folder;
}

Reply startup(const Call& call) {
  const AppConfig config = call.app().services().settings.load_config();
  if (!config.vaultPath) return reply_null();
  const fs::path folder(*config.vaultPath);
  if (!platform::is_folder(folder)) return reply_null();
  return reply(open_vault(call.app(), folder));
}

Reply choose_vault(const Call& call) {
  return open_chosen(call, folder_dialog_blocking(call.app()), false);
}

Reply create_vault(const Call& call) {
  return open_chosen(call, new_vault_dialog_blocking(call.app()), true);
}

Reply load_tree(const Call& call) {
  auto root = call.state().vault_root();
  if (!root) return reply_error(root.error());
  return reply(vault_store::list_note_tree(*root));
}

Reply get_settings(const Call& call) {
  const AppConfig config = call.app().services().settings.load_config();
  SettingsView view{config.theme,        config.lightPalette,    config.darkPalette,
                    config.language,     config.outlineSound,    config.cursorAnimation,
                    config.imageUpload,  std::nullopt,           std::nullopt};
  if (auto root = call.state().vault_root()) {
    view.vaultPath = display_text(*root);
    view.vaultName = last_component(*root);
  }
  return reply_value(view);
}

Reply show_in_main(const Call& call) {
  auto what = call.arg<std::string>("what");
  if (!what) return reply_refusal(what.error());
  if (std::ranges::find(kMainDialogs, *what) == kMainDialogs.end()) {
    return reply_error(AppError::invalid_input("unknown dialog: " + *what));
  }
  shell::Shell& shell = call.app().shell();
  if (shell.has_window("main")) bring_forward(shell, "main");
  if (auto sent = shell.emit_to("main", "tamsel-show", json::to_compact(*what)); !sent) {
    return reply_error(AppError::other(sent.error().payload()));
  }
  return reply_null();
}

Reply open_settings_window(const Call& call) {
  shell::Shell& shell = call.app().shell();
  if (shell.has_window("settings")) {
    bring_forward(shell, "settings");
    return reply_null();
  }
  if (auto made = shell.create_window(settings_window_config()); !made) {
    return reply_error(AppError::other("failed to open settings window: " + made.error().payload()));
  }
  return reply_null();
}

Reply take_open_links(const Call& call) {
  return reply_value(shell::take_open_links(call.state(), call.pending()));
}

Reply set_opening_notes(const Call& call) {
  auto keys = call.arg<std::vector<std::string>>("keys");
  if (!keys) return reply_refusal(keys.error());
  auto folder = app_data_dir(call.app());
  if (!folder) return reply_error(folder.error());
  return reply(shell::save_opening_list(*folder, *keys));
}

Reply take_crashed_notes(const Call& call) {
  auto folder = app_data_dir(call.app());
  if (!folder) return reply_value(std::vector<std::string>());
  return reply_value(shell::take_opening_list(*folder));
}

Reply record_usage(const Call& call) {
  auto event = call.arg<std::string>("event");
  if (!event) return reply_refusal(event.error());
  if (std::ranges::find(kUsageEvents, *event) != kUsageEvents.end()) {
    call.app().services().usage.count_usage_event(*event);
  }
  return reply_null();
}

}  // namespace tamsel::commands
