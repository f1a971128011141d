/*
 * Keeps the shared state behind the open vault and the notes opened from outside it, and decides
 * which outside files may be used. A path is first made canonical, then entered in the authorized
 * set in memory and, when there is a user folder, in a kept list on disk; its picture folders are
 * opened in the asset scope on the way. Later requests are checked against that set, or against
 * the kept list to admit a file again. Each group of state has its own mutex, and stamps of the
 * program's own writes are held separately.
 */
#include "shell/app_state.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "base/unicode.h"
#include "documents/outside_notes.h"
#include "platform/fs.h"
#include "platform/user_dirs.h"

namespace tamsel {

namespace fs = std::filesystem;

// Returns a copy, so the caller's path stays good when another thread switches the vault after the
// lock is released.
Result<fs::path> AppState::vault_root() const {
  std::shared_lock lock(vault_mutex_);
  if (!current_vault_) return fail(AppError::no_vault());
  return *current_vault_;
}

void AppState::set_current_vault(fs::path root) {
  std::unique_lock lock(vault_mutex_);
  current_vault_ = std::move(root);
}

// Paths are compared as given, so callers must pass the canonical form; another spelling of the
// same file would not be found.
void AppState::remember_authorized_path(const fs::path& path) {
  std::unique_lock lock(authorized_mutex_);
  authorized_files_.insert(path);
}

bool AppState::is_authorized(const fs::path& path) const {
  std::shared_lock lock(authorized_mutex_);
  return authorized_files_.contains(path);
}

void AppState::forget_authorized_path(const fs::path& path) {
  std::unique_lock lock(authorized_mutex_);
  authorized_files_.erase(path);
}

// Both changes happen under one lock, so no reader finds the file missing under both names in
// between.
void AppState::replace_authorized_path(const fs::path& from, const fs::path& to) {
  std::unique_lock lock(authorized_mutex_);
  authorized_files_.erase(from);
  authorized_files_.insert(to);
}

// The caller must hold known_mutex_ for as long as it uses the returned reference. The list is
// loaded on first use; after that the cached one is returned whatever `folder` says.
std::vector<std::string>& AppState::known_list(const fs::path& folder) {
  if (!known_) known_ = documents::load_known_outside_notes(folder);
  return *known_;
}

bool AppState::was_brought_in(const fs::path& folder, const std::string& canonical) {
  std::lock_guard lock(known_mutex_);
  const auto& known = known_list(folder);
  return std::find(known.begin(), known.end(), canonical) != known.end();
}

void AppState::note_brought_in(const fs::path& folder, const std::string& canonical) {
  std::lock_guard lock(known_mutex_);
  auto& known = known_list(folder);
  // Removing the entry first moves a repeat to the newest end: noting a in [a, b] gives [b, a].
  // The front is therefore the oldest entry, the one dropped when the list is over its limit.
  std::erase(known, canonical);
  known.push_back(canonical);
  if (known.size() > documents::kMaxKnownOutsideNotes) known.erase(known.begin());
  (void)documents::save_known_outside_notes(folder, known);
}

void AppState::forget_brought_in(const fs::path& folder, const std::string& canonical) {
  std::lock_guard lock(known_mutex_);
  auto& known = known_list(folder);
  if (std::erase(known, canonical) > 0) (void)documents::save_known_outside_notes(folder, known);
}

void AppState::rename_brought_in(const fs::path& folder, const std::string& from, const std::string& to) {
  std::lock_guard lock(known_mutex_);
  auto& known = known_list(folder);
  std::erase(known, from);
  // The target may already be listed, so it is removed too and ends up in the list once, as the
  // newest entry.
  std::erase(known, to);
  known.push_back(to);
  (void)documents::save_known_outside_notes(folder, known);
}

void AppState::push_opened_files(const std::vector<ExternalNote>& notes) {
  std::unique_lock lock(opened_mutex_);
  opened_files_.insert(opened_files_.end(), notes.begin(), notes.end());
}

std::vector<ExternalNote> AppState::take_opened_files() {
  std::unique_lock lock(opened_mutex_);
  // Takes and empties the queue in one step under the lock, so a note is handed out once and one
  // pushed meanwhile waits for the next call.
  return std::exchange(opened_files_, {});
}

// Call this after the write has finished, since size and time are read back from the disk. If the
// size can't be read, nothing is recorded; if only the time fails, the stamp is kept without it.
void SelfWrites::record_self_write(const fs::path& path) {
  std::error_code ec;
  const std::uintmax_t len = fs::file_size(path, ec);
  if (ec) return;
  WriteStamp stamp{len, std::nullopt};
  const auto modified = fs::last_write_time(path, ec);
  if (!ec) {
    // Counted from the epoch of the file clock, which need not be the Unix one, so compare it only
    // with a time obtained the same way.
    stamp.modified_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch()).count();
  }
  // Resolved outside the lock: the lock is held for the map only.
  const auto canonical = platform::canonical_path(path);
  const std::string key = canonical ? canonical->string() : path.string();
  std::lock_guard lock(mutex_);
  // Checked before the insert, so the map can reach kMaxEntries + 1; the next write then clears it
  // and leaves just its own stamp.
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

// Compares component by component and skips empty ones, so "/a/b/" matches "/a/b". Links are not
// resolved here.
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

// Only the last extension is dropped: "plan.v2.md" gives "plan.v2". A path ending in a separator
// has no file name and gives "Untitled".
std::string external_note_title(const fs::path& path) {
  if (!path.has_filename()) return "Untitled";
  const fs::path name = path.filename();
  const std::string stem = name.has_extension() ? name.stem().string() : name.string();
  return unicode::repair_utf8(stem);
}

ExternalNote external_note_of(const fs::path& canonical) {
  return ExternalNote{unicode::repair_utf8(canonical.string()), external_note_title(canonical)};
}

namespace {

// The per-user folder that holds the kept list; none when the environment names none.
std::optional<fs::path> known_list_folder(const AppHandle& app) {
  return platform::user_folder_path(app.services().env);
}

ExternalNote admit(const AppHandle& app, const fs::path& canonical) {
  allow_outside_pictures(app, canonical);
  app.state<AppState>().remember_authorized_path(canonical);
  return external_note_of(canonical);
}

}  // namespace

// Grants access without asking for an earlier grant, so it belongs where a file is being opened on
// purpose. Without a user folder the grant lives in memory only.
Result<ExternalNote> authorize_external_path(const AppHandle& app, const fs::path& path) {
  auto canonical = documents::canonical_markdown_file(path);
  if (!canonical) return fail(canonical.error());
  if (const auto folder = known_list_folder(app)) {
    app.state<AppState>().note_brought_in(*folder, canonical->string());
  }
  return admit(app, *canonical);
}

Result<ExternalNote> reauthorize_external_path(const AppHandle& app, const fs::path& path) {
  auto canonical = documents::canonical_markdown_file(path);
  if (!canonical) return fail(canonical.error());
  AppState& state = app.state<AppState>();
  const auto folder = known_list_folder(app);
  // The set in memory is asked first; the kept list serves files admitted in an earlier run, whose
  // picture folders admit then opens again.
  if (!state.is_authorized(*canonical) && !(folder && state.was_brought_in(*folder, canonical->string()))) {
    return fail(AppError::invalid_path("external file has not been authorized"));
  }
  return admit(app, *canonical);
}

// Looks only at the set in memory: a file known just from the kept list must pass
// reauthorize_external_path first. Use the returned canonical path, as that is the one checked.
Result<fs::path> check_external_authorized(const AppState& state, const fs::path& path) {
  auto canonical = documents::canonical_markdown_file(path);
  if (!canonical) return fail(canonical.error());
  if (!state.is_authorized(*canonical)) return fail(AppError::invalid_path("external file has not been authorized"));
  return *canonical;
}

void forget_external_note(const AppHandle& app, const fs::path& canonical) {
  app.state<AppState>().forget_authorized_path(canonical);
  // The kept entry has to go as well, or reauthorize_external_path would admit the file again.
  if (const auto folder = known_list_folder(app)) {
    app.state<AppState>().forget_brought_in(*folder, canonical.string());
  }
}

void move_external_note(const AppHandle& app, const fs::path& from, const fs::path& to) {
  app.state<AppState>().replace_authorized_path(from, to);
  if (const auto folder = known_list_folder(app)) {
    app.state<AppState>().rename_brought_in(*folder, from.string(), to.string());
  }
}

// `note` must be canonical, because its parent is compared with resolved paths below.
void allow_outside_pictures(const AppHandle& app, const fs::path& note) {
  shell::AssetScope& scope = app.shell().asset_scope();
  const fs::path folder = note.parent_path();
  // Pasted pictures go to "assets" beside the note, which may not exist yet: the scope
  // resolves it at each look-up. One that is a link leading out of the note's folder (to
  // "/" or the home folder, say) is not allowed.
  const fs::path assets = folder / "assets";
  const auto real_assets = platform::canonical_path(assets);
  if (!real_assets || (real_assets->parent_path() == folder && real_assets->filename() == "assets")) {
    scope.allow_images(assets, true);
  }
  // A note lying directly in the root or home folder gets only its "assets" folder, as allowing
  // the parent would open that whole folder's pictures.
  if (folder.empty() || folder == folder.root_path()) return;
  if (const auto home = platform::home_folder(app.services().env)) {
    // Resolved first because `folder` is canonical: a home folder reached through a link would
    // otherwise not match.
    const auto real_home = platform::canonical_path(*home);
    if (real_home && *real_home == folder) return;
  }
  scope.allow_images(folder, false);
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
  // Queued before the event goes out, so a listener that reacts by taking the files finds them
  // there.
  app.state<AppState>().push_opened_files(notes);
  (void)app.shell().emit("open-markdown", json::to_compact(notes));
  shell::Shell& shell = app.shell();
  if (shell.has_window("main")) {
    (void)shell.window_action("main", shell::WindowAction::Show);
    (void)shell.window_action("main", shell::WindowAction::Unminimize);
    (void)shell.window_action("main", shell::WindowAction::Focus);
  }
}

// Opens just the assets folder under ".tamsel", not the vault root; another vault needs its own
// call.
void allow_vault_assets(const AppHandle& app, const fs::path& vault_root) {
  app.shell().asset_scope().allow_directory(vault_root / ".tamsel" / "assets", true);
}

}  // namespace tamsel
