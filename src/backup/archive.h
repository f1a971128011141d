// Backup archives: one ZIP archive of a vault's `notes` and `.tamsel` folders, written into
// a backup folder outside the vault, and the thinning of that vault's older archives there.
//
// Entries are Deflate-compressed, dated 1980-01-01 00:00, named "notes/…" and ".tamsel/…"
// in a depth-first walk by byte order of names; ".tamsel/history", ".DS_Store", links and
// anything but regular files are left out. An archive is written as "{name}.part" and gets
// its name only when whole; on any failure the partial file is removed and the earlier
// archives stay as they were. Large archives get ZIP64 records from the ZIP writer.
//
// Each archive carries the canonical root of its vault as its ZIP comment, so archives of
// another vault with the same name are never replaced or thinned: a name taken by one of
// them gives the new archive the next free name (" 2", " 3", ...).
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "platform/clock.h"
#include "records/settings_records.h"

namespace tamsel::backup {

// The probe file written into a backup folder to see that it takes files.
inline constexpr const char* kWriteTestFile = ".tamsel-write-test";

// Makes sure `folder` can take the archives of the vault at `root`: an absolute path
// (InvalidInput "the backup folder must be an absolute path"), not the vault or below it
// (InvalidInput "the backup folder can't be inside the vault", decided before anything is
// created, on the canonical form of the deepest part that exists), created with its
// parents (Other "can't use the backup folder: {}"), and writable (Other "the backup folder
// isn't writable: {}").
Result<void> check_backup_folder(const std::filesystem::path& root, const std::filesystem::path& folder);

struct BackupFile {
  std::filesystem::path path;
  std::string entry;  // the entry's name in the archive
  std::uint64_t size = 0;
};

// Appends the files to store from `folder` under the entry-name prefix `prefix`, in entry
// order; what cannot be listed or looked at is left out without a word.
void collect_backup_files(const std::filesystem::path& folder, std::string_view prefix, std::vector<BackupFile>& list);

struct ArchiveOptions {
  // Files of at least this many bytes are handed to the ZIP writer without their size, which
  // makes it write their entries with ZIP64 fields. By default it decides from the size.
  std::uint64_t zip64_from = std::numeric_limits<std::uint64_t>::max();
  // When set and true, the backup stops between two reads (Other "the backup was
  // cancelled"), leaving no partial file.
  const std::atomic<bool>* cancel = nullptr;
  // Called once the file list is made, before any file is read: the vault may change in
  // between, as it may while any backup runs (tests change it here).
  std::function<void()> after_walk;
};

// Backs the vault at `root` up into `folder` under the name made from `vault_name`, thins
// out that vault's older archives there, and gives the new archive's record.
Result<BackupRecord> create_backup(const std::filesystem::path& root, std::string_view vault_name,
                                   const std::filesystem::path& folder, const platform::Clock& clock,
                                   const ArchiveOptions& options = {});

// The text that marks the archives of the vault at `root`: its canonical path.
std::string vault_mark(const std::filesystem::path& root);
// The mark an archive carries; none when it cannot be read as an archive.
std::optional<std::string> archive_mark(const std::filesystem::path& archive);

// Deletes the archives of the vault (name made from `safe_name`, marked `mark`) in `folder`
// that thinning does not keep, `start_ms` being the start of the backup just made. Failures
// are ignored.
void prune_backups(const std::filesystem::path& folder, std::string_view safe_name, const std::string& mark,
                   std::int64_t start_ms);

}  // namespace tamsel::backup
