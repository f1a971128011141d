// The desktop application's managed states and the handle through which commands, hooks
// and threads reach them and the shell.
//
// The seven states live in one ManagedStates object made before the shell is built, in the
// order AppState, PendingLinks, SelfWrites, BackupGuard, McpServer, PrintState,
// ExportedFiles. AppHandle::state<T>() looks one up by its type at compile time: a type
// that is not one of the seven does not build, so a state can be neither missing nor
// registered twice.
//
// C++ locks cannot be poisoned: a thread that fails while holding one unwinds and lets it
// go, so the "state lock poisoned" paths do not exist here.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "documents/print_jobs.h"
#include "mcp/http.h"
#include "base/error.h"
#include "records/json_codec.h"
#include "search/note_texts.h"
#include "platform/clock.h"
#include "platform/user_dirs.h"
#include "shell/shell.h"
#include "user_folder/settings_store.h"
#include "user_folder/usage.h"

namespace tamsel {

// An authorised Markdown file outside any vault.
struct ExternalNote {
  std::string path;
  std::string title;
  friend bool operator==(const ExternalNote&, const ExternalNote&) = default;
};

template <>
struct json::RecordTraits<ExternalNote> {
  static constexpr std::string_view name = "struct ExternalNote";
  static constexpr bool has_defaults = false;
  static constexpr auto fields = std::tuple{field("path", &ExternalNote::path), field("title", &ExternalNote::title)};
};

// The open vault and the outside Markdown files the user opened: three values, each
// behind its own reader-writer lock, and the kept list of brought-in files behind a mutex
// of its own; no operation holds two. Beside them, the searches' kept note texts, which
// lock for themselves.
class AppState {
 public:
  // A copy of the open vault's root; NoVault ("no vault is open") before one is opened.
  Result<std::filesystem::path> vault_root() const;
  void set_current_vault(std::filesystem::path root);

  // Adds an already canonical path to the authorised outside files.
  void remember_authorized_path(const std::filesystem::path& path);
  bool is_authorized(const std::filesystem::path& path) const;
  // Drops a path from the authorised outside files (a trashed note).
  void forget_authorized_path(const std::filesystem::path& path);
  // Replaces `from` by `to` in one step (a renamed note).
  void replace_authorized_path(const std::filesystem::path& from, const std::filesystem::path& to);

  // The outside notes the user brought in, in this run or an earlier one, kept in the file
  // of documents/outside_notes.h in `folder` (the per-user folder), read once and then held
  // here. Changes rewrite the file; a file that cannot be written is reported by none of
  // them (the run goes on with what it holds).
  bool was_brought_in(const std::filesystem::path& folder, const std::string& canonical);
  void note_brought_in(const std::filesystem::path& folder, const std::string& canonical);
  void forget_brought_in(const std::filesystem::path& folder, const std::string& canonical);
  void rename_brought_in(const std::filesystem::path& folder, const std::string& from, const std::string& to);

  // Appends notes opened at start or by a second launch, duplicates kept.
  void push_opened_files(const std::vector<ExternalNote>& notes);
  // Hands the whole list over and leaves it empty.
  std::vector<ExternalNote> take_opened_files();

  // The note texts the page's searches keep between calls (safe from any thread).
  NoteTexts& note_texts() { return note_texts_; }

 private:
  mutable std::shared_mutex authorized_mutex_;
  std::set<std::filesystem::path> authorized_files_;
  mutable std::shared_mutex vault_mutex_;
  std::optional<std::filesystem::path> current_vault_;
  mutable std::shared_mutex opened_mutex_;
  std::vector<ExternalNote> opened_files_;
  // Held while the kept list's file is read or written, and for nothing else.
  std::mutex known_mutex_;
  std::optional<std::vector<std::string>> known_;
  std::vector<std::string>& known_list(const std::filesystem::path& folder);
  NoteTexts note_texts_;
};

// A file's size and last-write time right after the application wrote it.
struct WriteStamp {
  std::uint64_t len = 0;
  std::optional<std::int64_t> modified_ns;
  friend bool operator==(const WriteStamp&, const WriteStamp&) = default;
};

// The application's own recent writes, by canonical path, so that the vault watcher does
// not report them. At most 513 entries: a write recorded while more than 512 are held
// empties the map first.
class SelfWrites {
 public:
  static constexpr std::size_t kMaxEntries = 512;
  // Records the file's stamp after a write; a file whose metadata cannot be read is not
  // recorded.
  void record_self_write(const std::filesystem::path& path);
  std::optional<WriteStamp> stamp(const std::filesystem::path& canonical) const;
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::string, WriteStamp> stamps_;
};

// Deep links received and not yet taken by the page.
struct PendingLinks {
  std::mutex mutex;
  std::vector<std::string> links;
};

// The generation of the automatic backup threads and whether a backup runs now.
struct BackupGuard {
  std::atomic<std::uint64_t> generation{0};
  std::atomic<bool> running{false};
};

// The pending print or export job (at most one), and the counter numbering the jobs.
using documents::PrintState;

// The files the exports have written since start (exported_files.h keeps the rules).
struct ExportedFiles {
  std::mutex mutex;
  std::vector<std::filesystem::path> files;
};

using cli::McpServer;

class ManagedStates {
 public:
  template <class T>
  T& get() {
    return std::get<T>(states_);
  }

 private:
  // The order of registration.
  std::tuple<AppState, PendingLinks, SelfWrites, BackupGuard, McpServer, PrintState, ExportedFiles> states_;
};

class VaultWatchers;
class BackupThreads;

// What the desktop application makes once at start, besides the states, for every command
// and thread: the clock, the environment (which locates the per-user folder), the settings
// store and the usage counter.
struct AppServices {
  const platform::Clock& clock;
  platform::Env env;
  SettingsStore& settings;
  usage::UsageCounter& usage;
  // The vault watchers' threads (shell/watcher.h); none: vaults are not watched.
  VaultWatchers* watchers = nullptr;
  // Shows a file or folder in the file manager; empty: the desktop's file manager
  // (documents/reveal.h). Tests put a recorder here.
  std::function<Result<void>(const std::filesystem::path&)> reveal;
  // The automatic backup threads (shell/backups.h); none: no automatic backups.
  BackupThreads* backups = nullptr;
};

// What commands, hooks and threads are handed: the shell, the states and the services.
class AppHandle {
 public:
  AppHandle(shell::Shell& shell, ManagedStates& states, AppServices& services)
      : shell_(&shell), states_(&states), services_(&services) {}
  shell::Shell& shell() const { return *shell_; }
  template <class T>
  T& state() const {
    return states_->get<T>();
  }
  AppServices& services() const { return *services_; }

 private:
  shell::Shell* shell_;
  ManagedStates* states_;
  AppServices* services_;
};

// True when the open vault's root equals `folder` component by component (a trailing
// separator does not count; names are compared exactly; nothing is canonicalised).
bool is_current_vault(const AppHandle& app, const std::filesystem::path& folder);

// The title of an outside Markdown file: its name without the last extension, invalid
// UTF-8 repaired; "Untitled" without a name.
std::string external_note_title(const std::filesystem::path& path);

// The record of an outside note at a canonical path (invalid UTF-8 repaired).
ExternalNote external_note_of(const std::filesystem::path& canonical);

// Authorises an outside Markdown file the user brought in (start or second-launch
// arguments, the open dialog, a link followed from an outside note): canonical path
// (NotFound with the path), an existing file (InvalidPath with the canonical path) named
// .md or .markdown in any letter case (InvalidInput "only .md and .markdown files can be
// opened"). The file is remembered in AppState and in the kept list of brought-in files,
// and its pictures become readable by the page (allow_outside_pictures).
Result<ExternalNote> authorize_external_path(const AppHandle& app, const std::filesystem::path& path);

// Authorises again, for the page, a file that the user brought in before (this run or an
// earlier one, by the kept list): the checks of authorize_external_path, then InvalidPath
// "external file has not been authorized" for a file never brought in. A page cannot make
// the program open a file the user did not choose.
Result<ExternalNote> reauthorize_external_path(const AppHandle& app, const std::filesystem::path& path);

// The first step of every command on one outside note: the canonical path of `path` when
// it is an authorised Markdown file; the failures of authorize_external_path's checks, then
// InvalidPath "external file has not been authorized".
Result<std::filesystem::path> check_external_authorized(const AppState& state, const std::filesystem::path& path);

// After a note was trashed or renamed: the authorised set and the kept list follow it.
void forget_external_note(const AppHandle& app, const std::filesystem::path& canonical);
void move_external_note(const AppHandle& app, const std::filesystem::path& from, const std::filesystem::path& to);

// Lets the page load the pictures of an outside note (canonical path): the picture files
// directly in its folder, and the pictures anywhere below the "assets" folder beside it
// (where pasted pictures go). The folder's own pictures are left out when the folder is
// the file-system root or the home folder itself; nothing but pictures is ever allowed.
void allow_outside_pictures(const AppHandle& app, const std::filesystem::path& note);

// Opens the Markdown files among start or second-launch arguments: each is authorised
// (relative ones taken against `base`, the launching process's working folder); the
// others are skipped without a word. With at least one note: the notes are kept for the
// page (take_opened_files), "open-markdown" goes to every window with them, and the main
// window is shown, un-minimised and focused.
void open_markdown_args(const AppHandle& app, const std::vector<std::string>& args,
                        const std::filesystem::path& base);

// Lets the page load the vault's pictures: allows `.tamsel/assets` of the vault, with
// everything below it, in the asset scope.
void allow_vault_assets(const AppHandle& app, const std::filesystem::path& vault_root);

}  // namespace tamsel
