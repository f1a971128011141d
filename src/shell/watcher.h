// The vault watcher: while a vault is open, changes under its notes folder made by anyone
// but this program reach the pages as one "tamsel-vault-changed" event (payload null) per
// burst. The program's own saves are recognised by the stamps in SelfWrites; nothing outside
// the notes folder (history, the agent log, assets, guide files) raises the event.
//
// Reports are gathered until 400 ms pass without one, and a batch is closed after 2 s at the
// latest, so a steady stream of writes still gives an event every 2 s. One watcher runs at a
// time: starting one ends the one before at its next check (within about a second when idle,
// after its current batch when busy), as does opening another vault or none.
#pragma once

#include <chrono>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "shell/app_state.h"

namespace tamsel {

struct WatcherTimings {
  std::chrono::milliseconds quiet{400};       // a batch ends after this long without a report
  std::chrono::milliseconds longest{2000};    // and after this long in any case
  std::chrono::milliseconds idle_check{1000}; // how often an idle watcher asks whether to end
};

// The watcher threads of one application. Destroying it ends them (each within about a
// second) and waits for them, so it must go before the shell and the states it was used with.
class VaultWatchers {
 public:
  explicit VaultWatchers(WatcherTimings timings = {}) : timings_(timings) {}
  ~VaultWatchers();
  VaultWatchers(const VaultWatchers&) = delete;
  VaultWatchers& operator=(const VaultWatchers&) = delete;

  // Starts the watcher of the vault at `root`; the one before ends at its next check.
  void start(const AppHandle& app, std::filesystem::path root);
  // Whether the watcher started as `generation` is still the one that should run.
  bool is_newest(std::uint64_t generation) const { return generation_.load() == generation; }
  const WatcherTimings& timings() const { return timings_; }
  // How many watcher threads are running now, and how many of them have their watches in
  // place (a change made from then on is seen).
  std::size_t running() const { return running_.load(); }
  std::size_t watching() const { return watching_.load(); }
  // Told by a watcher thread when its watches are in place (+1) and when it ends (-1).
  void count_watching(int delta) { watching_.fetch_add(static_cast<std::size_t>(delta)); }

 private:
  WatcherTimings timings_;
  std::atomic<std::uint64_t> generation_{0};
  std::atomic<std::size_t> running_{0};
  std::atomic<std::size_t> watching_{0};
  std::mutex mutex_;
  std::vector<std::thread> threads_;
};

// Starts the watcher thread of the vault at `root` and returns at once (through the
// application's VaultWatchers; without one nothing is watched). Nothing happens when the
// folder cannot be watched: the vault is then simply not watched.
void spawn_watcher_thread(const AppHandle& app, std::filesystem::path root);

// Whether a changed path counts: inside the notes folder (as given or canonical) and not
// the program's own write with the stamp it left.
bool counts_as_change(const AppHandle& app, const std::filesystem::path& notes, const std::filesystem::path& notes_canonical,
                      const std::filesystem::path& path);

}  // namespace tamsel
