#include "shell/watcher.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/file_io.h"
#include "platform/fs.h"
#include "platform/fs_watcher.h"

namespace tamsel {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// True when the components of `folder` lead those of `path` (the folder itself counts).
bool is_inside(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (const fs::path& part : folder) {
    if (part.empty()) continue;
    while (p != path.end() && p->empty()) ++p;
    if (p == path.end() || *p != part) return false;
    ++p;
  }
  return true;
}

fs::path canonical_or_same(const fs::path& path) {
  auto canonical = platform::canonical_path(path);
  return canonical ? *canonical : path;
}

// The reports of the platform watcher, handed from its thread to the watcher thread.
class ReportQueue {
 public:
  void push(platform::FsChange change) {
    {
      std::lock_guard lock(mutex_);
      reports_.push_back(std::move(change));
    }
    ready_.notify_one();
  }
  // The next report, or none when `deadline` passed first.
  std::optional<platform::FsChange> pop_until(Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    if (!ready_.wait_until(lock, deadline, [this] { return !reports_.empty(); })) return std::nullopt;
    platform::FsChange change = std::move(reports_.front());
    reports_.pop_front();
    return change;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<platform::FsChange> reports_;
};

void watch_vault(const AppHandle& app, VaultWatchers& watchers, const fs::path& root, std::uint64_t generation) {
  const WatcherTimings& timings = watchers.timings();
  const fs::path notes = root / "notes";
  const fs::path notes_canonical = canonical_or_same(notes);
  auto still_wanted = [&] { return watchers.is_newest(generation) && is_current_vault(app, root); };

  auto queue = std::make_shared<ReportQueue>();
  // Nothing under the application folder can raise the event, and its history folders hold
  // many files: it is not watched at all.
  const fs::path app_folder = root / ".tamsel";
  auto watcher = platform::FsWatcher::watch(
      root, [app_folder](const fs::path& folder) { return folder == app_folder; },
      [queue](platform::FsChange change) { queue->push(std::move(change)); });
  if (!watcher) return;
  watchers.count_watching(1);
  struct Unwatch {
    VaultWatchers& watchers;
    ~Unwatch() { watchers.count_watching(-1); }
  } unwatch{watchers};

  for (;;) {
    std::optional<platform::FsChange> first = queue->pop_until(Clock::now() + timings.idle_check);
    if (!first) {
      if (!still_wanted()) return;
      continue;
    }
    std::vector<platform::FsChange> batch;
    batch.push_back(std::move(*first));
    const Clock::time_point closes = Clock::now() + timings.longest;
    for (;;) {
      const Clock::time_point deadline = std::min(Clock::now() + timings.quiet, closes);
      std::optional<platform::FsChange> next = queue->pop_until(deadline);
      if (!next) break;
      batch.push_back(std::move(*next));
      if (Clock::now() >= closes) break;
    }
    if (!still_wanted()) return;
    bool changed = false;
    for (const platform::FsChange& change : batch) {
      // Lost events may have been anything.
      if (change.overflow) changed = true;
      for (const fs::path& path : change.paths) {
        if (changed) break;
        changed = counts_as_change(app, notes, notes_canonical, path);
      }
      if (changed) break;
    }
    if (changed) (void)app.shell().emit("tamsel-vault-changed", "null");
  }
}

}  // namespace

bool counts_as_change(const AppHandle& app, const fs::path& notes, const fs::path& notes_canonical,
                      const fs::path& path) {
  const fs::path canonical = canonical_or_same(path);
  const bool inside = is_inside(path, notes_canonical) || is_inside(canonical, notes_canonical) ||
                      is_inside(path, notes) || is_inside(canonical, notes);
  if (!inside) return false;
  // A file written whole first goes under a temporary name (the program's own writes above
  // all): no note, and its outcome is reported under the note's own name.
  if (platform::is_temp_file_name(path.filename().string())) return false;
  const std::optional<WriteStamp> own = app.state<SelfWrites>().stamp(canonical);
  if (!own) return true;
  std::error_code ec;
  const std::uintmax_t len = fs::file_size(path, ec);
  if (ec || len != own->len) return true;
  const auto modified = fs::last_write_time(path, ec);
  if (ec || !own->modified_ns) return true;
  const auto modified_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch()).count();
  return modified_ns != *own->modified_ns;
}

VaultWatchers::~VaultWatchers() {
  generation_.fetch_add(1);
  std::lock_guard lock(mutex_);
  for (std::thread& thread : threads_) thread.join();
}

void VaultWatchers::start(const AppHandle& app, fs::path root) {
  std::lock_guard lock(mutex_);
  const std::uint64_t generation = generation_.fetch_add(1) + 1;
  try {
    running_.fetch_add(1);
    threads_.emplace_back([this, app, root = std::move(root), generation] {
      watch_vault(app, *this, root, generation);
      running_.fetch_sub(1);
    });
  } catch (const std::system_error&) {
    running_.fetch_sub(1);
    // No thread to be had: the vault is not watched, as when it cannot be watched.
  }
}

void spawn_watcher_thread(const AppHandle& app, fs::path root) {
  if (VaultWatchers* watchers = app.services().watchers) watchers->start(app, std::move(root));
}

}  // namespace tamsel
