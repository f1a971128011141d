// Backups in the desktop program: the automatic backup thread of each opened vault, the one
// backup run that it and the "back up now" command share, and the backup status.
//
// A backup thread makes its first look 40 s after the vault opened and then one every 30
// minutes; at each look it ends when a newer backup thread has started (BackupGuard's
// generation moved on) or the open vault is no longer its own, and otherwise runs a backup
// when a folder is set and the vault's last run failed, is missing or is 24 hours old.
//
// run_backup lets one backup run at a time in the process (BackupGuard's running flag; a
// second caller is refused at once), records every run it makes as the vault's last
// BackupRecord in the settings, keyed by the vault root's text as opened, and announces it
// with "tamsel-backup".
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "backup/status.h"
#include "base/error.h"
#include "records/settings_records.h"
#include "shell/app_state.h"

namespace tamsel {

struct BackupTimings {
  std::chrono::milliseconds first_look{40'000};
  std::chrono::milliseconds interval{1'800'000};
};

// The backup threads of one application. Destroying it wakes them, cancels a backup that
// one of them is writing (its partial file is removed) and waits for them, so it must go
// before the shell and the states it was used with.
class BackupThreads {
 public:
  explicit BackupThreads(BackupTimings timings = {}) : timings_(timings) {}
  ~BackupThreads();
  BackupThreads(const BackupThreads&) = delete;
  BackupThreads& operator=(const BackupThreads&) = delete;

  // Starts the thread of `generation` for the vault at `root`; older threads wake and end.
  void start(const AppHandle& app, std::filesystem::path root, std::uint64_t generation);
  // How many backup threads are running now.
  std::size_t running() const { return running_.load(); }

 private:
  void loop(const AppHandle& app, const std::filesystem::path& root, std::uint64_t generation);
  // Waits `span`; false when the thread should end instead (the program ends, or a newer
  // thread started).
  bool wait(const AppHandle& app, std::chrono::milliseconds span, std::uint64_t generation);

  BackupTimings timings_;
  std::atomic<bool> stopping_{false};
  std::atomic<std::size_t> running_{0};
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<std::thread> threads_;
};

// Raises BackupGuard's generation and starts the backup thread of the vault at `root` with
// it (through the application's BackupThreads; without one no thread runs); returns at once.
void spawn_backup_thread(const AppHandle& app, std::filesystem::path root);

// The key of a vault's record in the settings: its root's text as it was opened.
std::string backup_key(const std::filesystem::path& root);

// One backup of the vault at `root` into the settings' folder. Other "a backup is already
// running" (nothing recorded) while another runs; InvalidInput "choose a backup folder
// first" without a folder; else the archive's record or its failure, either recorded and
// announced. A run cancelled by `cancel` (the program ends) is neither recorded nor announced.
Result<BackupRecord> run_backup(const AppHandle& app, const std::filesystem::path& root,
                                const std::atomic<bool>* cancel = nullptr);

// The backup status of the vault at `root`, from the settings as they are now.
backup::BackupStatus backup_status(const AppHandle& app, const std::filesystem::path& root);

}  // namespace tamsel
