// The settings store: where `config.json` lives, loading it (never fails: defaults on any
// problem), saving it (the whole record, atomically), and the changes the rest of the
// program makes to it, each one load → change one member → save.
//
// A SettingsStore is made once by the application and passed to whoever reads or changes
// settings. Its one lock runs from load to save in every change, so two changes made at
// the same time from different threads never undo each other. Readers take no lock: a
// save replaces the file by a rename, so a load sees either the old or the new file.
//
// On disk the MCP bearer token is kept protected (platform/secret.h); in memory, and in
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

  // The current settings, read afresh. Defaults when the folder cannot be made, the file
  // is missing, cannot be read, is not UTF-8 or is not a valid record.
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
};

}  // namespace tamsel
