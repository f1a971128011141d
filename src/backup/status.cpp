/*
 * Looks under the home folder for cloud drives to propose as backup places, joins them with the
 * configured folder and the vault's last record, and decides by that record whether a backup is
 * due. It creates nothing, and drives that are absent or unreadable just yield fewer proposals.
 */
#include "backup/status.h"

#include <algorithm>
#include <system_error>

#include "base/unicode.h"
#include "platform/fs.h"

namespace tamsel::backup {

namespace fs = std::filesystem;

namespace {

constexpr const char* kBackupsFolder = "Tamsel Backups";
constexpr std::int64_t kDayMs = 86'400'000;

// A path may hold bytes that are not UTF-8, while the proposals are written out as JSON text.
std::string text_of(const fs::path& path) { return unicode::repair_utf8(path.string()); }

}  // namespace

std::vector<BackupFolderSuggestion> suggest_backup_folders(const fs::path& home) {
  std::vector<BackupFolderSuggestion> out;
  for (const char* rel : {"Library/Mobile Documents/com~apple~CloudDocs", "iCloudDrive"}) {
    if (platform::is_folder(home / rel)) {
      out.push_back({"iCloud Drive", text_of(home / rel / kBackupsFolder)});
      // Stops at the first match, so the Library folder wins over iCloudDrive.
      break;
    }
  }
  std::vector<fs::path> dropbox = {home / "Dropbox"};
  std::error_code ec;
  fs::directory_iterator it(home / "Library/CloudStorage", ec);
  // A missing CloudStorage folder sets ec and the loop is skipped.
  for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().starts_with("Dropbox")) dropbox.push_back(it->path());
  }
  // The home folder's Dropbox is listed first and so wins if it exists.
  const auto found = std::find_if(dropbox.begin(), dropbox.end(), [](const fs::path& p) { return platform::is_folder(p); });
  if (found != dropbox.end()) out.push_back({"Dropbox", text_of(*found / kBackupsFolder)});
  return out;
}

BackupStatus backup_status(const AppConfig& config, const std::string& vault_key,
                           const std::optional<fs::path>& home) {
  BackupStatus status;
  status.folder = config.backup.folder;
  if (home) status.suggestions = suggest_backup_folders(*home);
  if (const auto it = config.backup.last.find(vault_key); it != config.backup.last.end()) status.last = it->second;
  return status;
}

bool backup_is_due(const std::optional<BackupRecord>& last, std::int64_t now_ms) {
  if (!last || !last->ok) return true;
  // Written so that no stored time, however far off, can overflow the subtraction.
  return last->atMs <= now_ms - kDayMs;
}

}  // namespace tamsel::backup
