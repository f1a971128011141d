#include "shell/app_state.h"

#include <chrono>
#include <system_error>

#include "platform/fs.h"
#include "base/unicode.h"

namespace tamsel {

namespace fs = std::filesystem;

Result<fs::path> AppState::vault_root() const {
  std::shared_lock lock(vault_mutex_);
  if (!current_vault_) return fail(AppError::no_vault());
  return *current_vault_;
}

void AppState::set_current_vault(fs::path root) {
  std::unique_lock lock(vault_mutex_);
  current_vault_ = std::move(root);
}

void AppState::remember_authorized_path(const fs::path& path) {
  std::unique_lock lock(authorized_mutex_);
  authorized_files_.insert(path);
}

bool AppState::is_authorized(const fs::path& path) const {
  std::shared_lock lock(authorized_mutex_);
  return authorized_files_.contains(path);
}

void AppState::push_opened_files(const std::vector<ExternalNote>& notes) {
  std::unique_lock lock(opened_mutex_);
  opened_files_.insert(opened_files_.end(), notes.begin(), notes.end());
}

std::vector<ExternalNote> AppState::take_opened_files() {
  std::unique_lock lock(opened_mutex_);
  return std::exchange(opened_files_, {});
}

void SelfWrites::record_self_write(const fs::path& path) {
  std::error_code ec;
  const std::uintmax_t len = fs::file_size(path, ec);
  if (ec) return;
  WriteStamp stamp{len, std::nullopt};
  const auto modified = fs::last_write_time(path, ec);
  if (!ec) {
    stamp.modified_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch()).count();
  }
  // Resolved outside the lock: the lock is held for the map only.
  const auto canonical = platform::canonical_path(path);
  const std::string key = canonical ? canonical->string() : path.string();
  std::lock_guard lock(mutex_);
  if (stamps_.size() > kMaxEntries) stamps_.clear();
  stamps_.insert_or_assign(key, stamp);
}

std::optional<WriteStamp> SelfWrites::stamp(const fs::path& canonical) const {
  std::lock_guard lock(mutex_);
  const auto it = stamps_.find(canonical.string());
  if (it == stamps_.end()) return std::nullopt;
  return it->second;
}

std::size_t SelfWrites::size() const {
  std::lock_guard lock(mutex_);
  return stamps_.size();
}

bool is_current_vault(const AppHandle& app, const fs::path& folder) {
  const auto root = app.state<AppState>().vault_root();
  if (!root) return false;
  auto components = [](const fs::path& p) {
    std::vector<std::string> out;
    for (const fs::path& c : p) {
      if (!c.empty()) out.push_back(c.string());
    }
    return out;
  };
  return components(*root) == components(folder);
}

std::string external_note_title(const fs::path& path) {
  if (!path.has_filename()) return "Untitled";
  const fs::path name = path.filename();
  const std::string stem = name.has_extension() ? name.stem().string() : name.string();
  return unicode::repair_utf8(stem);
}

Result<ExternalNote> authorize_external_path(const AppHandle& app, const fs::path& path) {
  auto canonical = platform::canonical_path(path);
  if (!canonical) return fail(AppError::not_found(path.string()));
  const auto status = platform::status(*canonical, platform::Follow::yes);
  if (!status || !status->is_regular) return fail(AppError::invalid_path(path.string()));
  std::string ext = canonical->extension().string();
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (ext != ".md" && ext != ".markdown") {
    return fail(AppError::invalid_input("only .md and .markdown files can be opened"));
  }
  app.shell().asset_scope().allow_file(*canonical);
  app.state<AppState>().remember_authorized_path(*canonical);
  return ExternalNote{unicode::repair_utf8(canonical->string()), external_note_title(*canonical)};
}

void open_markdown_args(const AppHandle& app, const std::vector<std::string>& args, const fs::path& base) {
  std::vector<ExternalNote> notes;
  for (const std::string& arg : args) {
    if (arg.empty()) continue;
    fs::path path(arg);
    if (path.is_relative() && !base.empty()) path = base / path;
    if (auto note = authorize_external_path(app, path)) notes.push_back(std::move(*note));
  }
  if (notes.empty()) return;
  app.state<AppState>().push_opened_files(notes);
  (void)app.shell().emit("open-markdown", json::to_compact(notes));
  shell::Shell& shell = app.shell();
  if (shell.has_window("main")) {
    (void)shell.window_action("main", shell::WindowAction::Show);
    (void)shell.window_action("main", shell::WindowAction::Unminimize);
    (void)shell.window_action("main", shell::WindowAction::Focus);
  }
}

void allow_vault_assets(const AppHandle& app, const fs::path& vault_root) {
  app.shell().asset_scope().allow_directory(vault_root / ".tamsel" / "assets", true);
}

}  // namespace tamsel
