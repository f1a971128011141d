// The settings store: where `config.json` lives, loading it (never fails: defaults on any
// problem), saving it (the whole record, atomically), and the changes the rest of the
// program makes to it, each one load → change one member → save.
//
// A SettingsStore is made once by the application and passed to whoever reads or changes
// settings. Its one lock runs from load to save in every change, so two changes made at
// the same time from different threads never undo each other. Readers take no lock: a
// save replaces the file by a rename, so a load sees either the old or the new file.
//
// Loading reads the file again only when it changed (ParsedFileCache below): a change made
// by another process, or by hand, is seen by the very next load.
//
// On disk the MCP bearer token is kept protected (platform/secret.h), and only in a
// per-user folder that is ours alone (made 0700 when it is wider); in memory, and in
// everything the store hands out, it is the plain token. A file that cannot be read as
// settings loads as the defaults and is moved aside (config.json.bad-<ms>) by the next
// save instead of being overwritten.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>

#include "base/error.h"
#include "platform/clock.h"
#include "platform/user_dirs.h"
#include "records/settings_records.h"

namespace tamsel {

inline constexpr const char* kConfigFileName = "config.json";

// The legacy palette migration: "paper-basalt" in `palette`, with both palettes at
// "default", becomes "paper-textured" and "basalt"; `palette` is dropped in every case.
void migrate_legacy_palette(AppConfig& config);

// Loads a settings file at a known path: the record read from it, migrated, with the token
// in plain text (the key is looked for beside the file). Defaults on any problem; never
// writes. For readers that find the file by themselves, such as the command line.
AppConfig load_config_file(const std::filesystem::path& file);

// --- Reading a file again only when it changed ----------------------------------------------

// What tells a changed file without reading it: where it is on disk, its size, mode and
// modification time. A file replaced by a rename (every save) has another inode.
struct FileStamp {
  bool exists = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t mtime_ms = 0;
  std::uint32_t mode = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// The stamp of the file (links followed); none when it cannot be looked at.
std::optional<FileStamp> file_stamp(const std::filesystem::path& file);

// True when a parse made now of a file with this stamp may be kept for as long as the stamp
// stays the same: the file was last modified at least a second ago by the real clock, so a
// change from now on gets another modification time even on a file system whose clock
// ticks coarsely. A file changed just now is read again at every use until it has settled.
bool stamp_has_settled(const FileStamp& stamp);

// What parsing a file gave, and whether it may be kept for the file's stamp: a read that
// failed for a reason other than the file's content (permissions, a passing I/O error) is
// not kept, so the next use tries again.
template <class T>
struct Parsed {
  T value;
  bool keep = true;
};

// One file's parsed form, parsed again only when the file's stamp changed since it was
// parsed. Safe to use from many threads; a parse runs under the cache's own lock.
template <class T>
class ParsedFileCache {
 public:
  using Parser = std::function<Parsed<T>(const std::filesystem::path& file)>;

  T get(const std::filesystem::path& file, const Parser& parse) {
    std::lock_guard lock(mutex_);
    // The stamp is taken before the file is read: a change in between gives a stamp that
    // differs at the next use, never a stale value kept under a new stamp.
    const std::optional<FileStamp> stamp = file_stamp(file);
    if (stamp && kept_ && kept_->file == file && kept_->stamp == *stamp) return kept_->value;
    Parsed<T> parsed = parse(file);
    if (stamp && parsed.keep && stamp_has_settled(*stamp)) {
      kept_ = Kept{file, *stamp, parsed.value};
    } else {
      kept_.reset();
    }
    return std::move(parsed.value);
  }

 private:
  struct Kept {
    std::filesystem::path file;
    FileStamp stamp;
    T value;
  };
  std::mutex mutex_;
  std::optional<Kept> kept_;
};

class SettingsStore {
 public:
  // `env` locates the per-user folder; `clock` names moved-aside files; `diagnostics`
  // (standard error in the application) receives the notice of a moved-aside file.
  SettingsStore(platform::Env env, const platform::Clock& clock, std::ostream& diagnostics);
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  // The path of `config.json`, creating the per-user folder when missing. Other
  // "unknown path" when no folder can be named; Io when it cannot be created.
  Result<std::filesystem::path> config_path() const;

  // The current settings: read afresh when the file changed since the last load, else the
  // record that load gave. Defaults when the folder cannot be made, the file is missing,
  // cannot be read, is not UTF-8 or is not a valid record.
  AppConfig load_config() const;

  // Writes `config` as the whole file. Fails with config_path's error, with Io when the
  // file cannot be written (a read-only file included), or when the token cannot be
  // protected; nothing is written then.
  Result<void> save_config(const AppConfig& config);

  // Load, apply `change`, save: under the store's lock.
  Result<void> update(const std::function<void(AppConfig&)>& change);

  // --- One member each (load, change, save under the lock) ---------------------------------
  Result<void> set_theme(Theme theme);
  Result<void> set_light_palette(LightPalette palette);
  Result<void> set_dark_palette(DarkPalette palette);
  Result<void> set_language(Language language);
  Result<void> set_outline_sound(bool enabled);
  Result<void> set_cursor_animation(bool enabled);
  Result<void> set_typography(const Typography& typography);
  Result<void> set_typewriter_scroll(bool enabled);
  Result<void> set_paragraph_focus(bool enabled);
  Result<void> set_usage_stats(bool enabled);
  Result<void> set_pdf_settings(const PdfSettings& pdf);
  Result<void> set_image_upload(const ImageUpload& upload);
  // Opening a vault: its folder's path in display form.
  Result<void> set_vault_path(const std::string& path);
  // The agents' access in one vault, keyed by the vault's path text.
  Result<void> set_cli_access(const std::string& vault, CliAccess access);
  // Starting or stopping the local MCP server; a start also records the port it bound.
  Result<void> set_mcp_enabled(bool enabled, std::optional<std::uint16_t> port = std::nullopt);
  // Replaces the MCP token (rotation).
  Result<void> set_mcp_token(const std::string& token);
  // The MCP token; when there is none yet, `make_token` makes one and it is saved first.
  // Under the lock, so two callers at once end with the same token.
  Result<std::string> ensure_mcp_token(const std::function<std::string()>& make_token);
  Result<void> set_backup_folder(std::optional<std::string> folder);
  // The latest backup run of one vault.
  Result<void> record_backup(const std::string& vault, const BackupRecord& record);

 private:
  Result<void> save_locked(const AppConfig& config);
  Result<void> move_aside_if_unreadable(const std::filesystem::path& file);

  platform::Env env_;
  const platform::Clock& clock_;
  std::ostream& diagnostics_;
  std::mutex mutex_;
  bool told_folder_not_private_ = false;  // under mutex_
  mutable ParsedFileCache<AppConfig> loaded_;
};

}  // namespace tamsel
