// What the settings window shows of backups, and when the automatic backup is due.
//
// BackupStatus: the backup folder of the settings, the proposed cloud-drive folders, and the
// open vault's last recorded run. Proposals: iCloud Drive, then Dropbox, each at most once,
// as "{drive}/Tamsel Backups" (the folder need not exist yet).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "records/json_codec.h"
#include "records/settings_records.h"

namespace tamsel::backup {

struct BackupFolderSuggestion {
  std::string label;  // "iCloud Drive" or "Dropbox"
  std::string path;
  friend bool operator==(const BackupFolderSuggestion&, const BackupFolderSuggestion&) = default;
};

struct BackupStatus {
  std::optional<std::string> folder;
  std::vector<BackupFolderSuggestion> suggestions;
  std::optional<BackupRecord> last;
  friend bool operator==(const BackupStatus&, const BackupStatus&) = default;
};

// The proposed backup folders under the user's home folder, in order.
std::vector<BackupFolderSuggestion> suggest_backup_folders(const std::filesystem::path& home);

// The status for the vault whose record key is `vault_key`, from `config`; no proposals
// without a home folder.
BackupStatus backup_status(const AppConfig& config, const std::string& vault_key,
                           const std::optional<std::filesystem::path>& home);

// Whether the automatic backup should run now: no last run, a failed one, or a successful
// one 24 hours old or more.
bool backup_is_due(const std::optional<BackupRecord>& last, std::int64_t now_ms);

}  // namespace tamsel::backup

template <>
struct tamsel::json::RecordTraits<tamsel::backup::BackupFolderSuggestion> {
  static constexpr std::string_view name = "struct BackupFolderSuggestion";
  static constexpr bool has_defaults = false;
  static constexpr auto fields = std::tuple{field("label", &tamsel::backup::BackupFolderSuggestion::label),
                                            field("path", &tamsel::backup::BackupFolderSuggestion::path)};
};

template <>
struct tamsel::json::RecordTraits<tamsel::backup::BackupStatus> {
  static constexpr std::string_view name = "struct BackupStatus";
  static constexpr bool has_defaults = false;
  static constexpr auto fields = std::tuple{field("folder", &tamsel::backup::BackupStatus::folder),
                                            field("suggestions", &tamsel::backup::BackupStatus::suggestions),
                                            field("last", &tamsel::backup::BackupStatus::last)};
};
