#include "shell/backups.h"

#include <optional>
#include <system_error>

#include "backup/archive.h"
#include "base/unicode.h"
#include "platform/user_dirs.h"

namespace tamsel {

namespace fs = std::filesystem;

namespace {

// The vault's name for its archives: the root's last named component, "Vault" without one.
std::string vault_name(const fs::path& root) {
  std::optional<std::string> last;
  for (const fs::path& part : root) {
    const std::string text = part.string();
    if (text.empty() || text == "." || part == root.root_directory()) continue;
    last = text;
  }
  if (!last || *last == "..") return "Vault";
  return unicode::repair_utf8(*last);
}

// Holds BackupGuard's running flag for one run and lets it go however the run ends.
class RunningFlag {
 public:
  explicit RunningFlag(std::atomic<bool>& flag) : flag_(flag), taken_(!flag.exchange(true)) {}
  ~RunningFlag() { release(); }
  RunningFlag(const RunningFlag&) = delete;
  RunningFlag& operator=(const RunningFlag&) = delete;
  bool taken() const { return taken_; }
  void release() {
    if (taken_) flag_.store(false);
    taken_ = false;
  }

 private:
  std::atomic<bool>& flag_;
  bool taken_;
};

}  // namespace

std::string backup_key(const fs::path& root) { return unicode::repair_utf8(root.string()); }

Result<BackupRecord> run_backup(const AppHandle& app, const fs::path& root, const std::atomic<bool>* cancel) {
  RunningFlag running(app.state<BackupGuard>().running);
  if (!running.taken()) return fail(AppError::other("a backup is already running"));

  AppServices& services = app.services();
  const AppConfig config = services.settings.load_config();
  Result<BackupRecord> outcome = fail(AppError::invalid_input("choose a backup folder first"));
  if (config.backup.folder) {
    backup::ArchiveOptions options;
    options.cancel = cancel;
    outcome = backup::create_backup(root, vault_name(root), fs::path(*config.backup.folder), services.clock, options);
  }
  running.release();
  // The program is ending: the run was cut short by it, not by the vault or the folder.
  if (cancel != nullptr && cancel->load() && !outcome) return outcome;

  const BackupRecord record =
      outcome ? *outcome : BackupRecord{services.clock.now_ms(), false, outcome.error().message(), 0};
  // The settings are read afresh inside the change, so what changed during the run stays.
  (void)services.settings.record_backup(backup_key(root), record);
  (void)app.shell().emit("tamsel-backup", backup_record_to_compact(record));
  return outcome;
}

backup::BackupStatus backup_status(const AppHandle& app, const fs::path& root) {
  return backup::backup_status(app.services().settings.load_config(), backup_key(root),
                               platform::home_folder(app.services().env));
}

BackupThreads::~BackupThreads() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    stopping_.store(true);
    threads = std::move(threads_);
  }
  wake_.notify_all();
  // Joined without the lock: a waking thread takes it to see that it must end.
  for (std::thread& thread : threads) thread.join();
}

bool BackupThreads::wait(const AppHandle& app, std::chrono::milliseconds span, std::uint64_t generation) {
  const BackupGuard& guard = app.state<BackupGuard>();
  std::unique_lock lock(mutex_);
  wake_.wait_for(lock, span, [&] { return stopping_.load() || guard.generation.load() != generation; });
  return !stopping_.load();
}

void BackupThreads::loop(const AppHandle& app, const fs::path& root, std::uint64_t generation) {
  const BackupGuard& guard = app.state<BackupGuard>();
  if (!wait(app, timings_.first_look, generation)) return;
  for (;;) {
    if (!app.state<AppState>().vault_root()) return;
    if (!is_current_vault(app, root)) return;
    if (guard.generation.load() != generation) return;
    const AppConfig config = app.services().settings.load_config();
    if (config.backup.folder) {
      std::optional<BackupRecord> last;
      if (const auto it = config.backup.last.find(backup_key(root)); it != config.backup.last.end()) last = it->second;
      // Its outcome is recorded and announced already; a refusal because another backup
      // runs is tried again at the next look.
      if (backup::backup_is_due(last, app.services().clock.now_ms())) (void)run_backup(app, root, &stopping_);
    }
    if (!wait(app, timings_.interval, generation)) return;
  }
}

void BackupThreads::start(const AppHandle& app, fs::path root, std::uint64_t generation) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_.load()) return;
    running_.fetch_add(1);
    try {
      threads_.emplace_back([this, app, root = std::move(root), generation] {
        loop(app, root, generation);
        running_.fetch_sub(1);
      });
    } catch (const std::system_error&) {
      running_.fetch_sub(1);
      throw;  // a vault that is never backed up must not pass unnoticed
    }
  }
  // The older threads see the new generation and end now rather than at their next look.
  wake_.notify_all();
}

void spawn_backup_thread(const AppHandle& app, fs::path root) {
  const std::uint64_t generation = app.state<BackupGuard>().generation.fetch_add(1) + 1;
  if (BackupThreads* threads = app.services().backups) threads->start(app, std::move(root), generation);
}

}  // namespace tamsel
