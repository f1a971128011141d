#include "shell/watcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "command_fixture.h"
#include "platform/file_io.h"
#include "platform/fs_watcher.h"
#include "vault_store/layout.h"

namespace tamsel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Short timings keep the tests quick; the rules are the same.
constexpr WatcherTimings kTimings{.quiet = 100ms, .longest = 500ms, .idle_check = 100ms};

class VaultWatcher : public test::CommandFixture {
 protected:
  VaultWatcher() : watchers_(kTimings) {
    services_.watchers = &watchers_;
    root_ = dir_.path() / "vault";
    fs::create_directories(root_ / "notes" / "sub");
    fs::create_directories(root_ / ".tamsel" / "history");
    test::write_file(root_ / "notes" / "a.md", "a\n");
    states_.get<AppState>().set_current_vault(root_);
  }
  ~VaultWatcher() override { services_.watchers = nullptr; }

  std::size_t events() const {
    std::size_t n = 0;
    for (const auto& e : shell_.emitted()) n += e.event == "tamsel-vault-changed" ? 1 : 0;
    return n;
  }
  // Waits until `n` watcher threads run (or 5 s passed).
  void wait_for_running(std::size_t n) const {
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (watchers_.running() != n && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(watchers_.running(), n);
  }
  // Waits until `n` events were sent, or `limit` passed; the count then.
  std::size_t wait_for(std::size_t n, std::chrono::milliseconds limit = 5s) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (events() < n && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
    return events();
  }
  // Starts a watcher and waits until it is the only one and its watches are in place:
  // changes from then on are seen, by it alone.
  void start() {
    spawn_watcher_thread(app_, root_);
    const auto end = std::chrono::steady_clock::now() + 10s;
    while ((watchers_.running() != 1 || watchers_.watching() != 1) && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(5ms);
    }
    ASSERT_EQ(watchers_.running(), 1u);
    ASSERT_EQ(watchers_.watching(), 1u);
  }

  VaultWatchers watchers_;
  fs::path root_;
};

TEST_F(VaultWatcher, AnOutsideWriteOfANoteGivesOneEvent) {
  start();
  test::write_file(root_ / "notes" / "a.md", "changed by another program\n");
  EXPECT_EQ(wait_for(1), 1u);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(events(), 1u);
}

TEST_F(VaultWatcher, OwnWritesAndFilesOutsideTheNotesGiveNone) {
  start();
  test::write_file(root_ / "notes" / "a.md", "saved by the program\n");
  states_.get<SelfWrites>().record_self_write(root_ / "notes" / "a.md");
  // A note made whole passes through a temporary file beside it.
  ASSERT_TRUE(platform::create_file_exclusive(root_ / "notes" / "sub" / "new.md", ""));
  states_.get<SelfWrites>().record_self_write(root_ / "notes" / "sub" / "new.md");
  test::write_file(root_ / ".tamsel" / "history" / "snapshot.md", "old\n");
  test::write_file(root_ / ".tamsel" / "agent-log.jsonl", "{}\n");
  test::write_file(root_ / "AGENTS.md", "guide\n");
  std::this_thread::sleep_for(400ms);
  EXPECT_EQ(events(), 0u);
  // Deleting the note the program wrote last is a change all the same.
  fs::remove(root_ / "notes" / "a.md");
  EXPECT_EQ(wait_for(1), 1u);
}

TEST_F(VaultWatcher, FoldersMadeLaterAreWatchedToo) {
  start();
  fs::create_directories(root_ / "notes" / "new" / "deeper");
  EXPECT_EQ(wait_for(1), 1u);
  std::this_thread::sleep_for(200ms);
  test::write_file(root_ / "notes" / "new" / "deeper" / "b.md", "b\n");
  EXPECT_EQ(wait_for(2), 2u);
}

TEST_F(VaultWatcher, AStreamOfWritesStillGivesEventsAndABurstGivesFew) {
  start();
  // Writes every 20 ms for 1.5 s: never 100 ms apart, yet the 500 ms cap closes batches.
  const auto began = std::chrono::steady_clock::now();
  for (int i = 0; i < 75; ++i) {
    test::write_file(root_ / "notes" / "sub" / "s.md", "stream " + std::to_string(i) + "\n");
    std::this_thread::sleep_for(20ms);
  }
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
  const std::size_t during = events();
  EXPECT_GE(during, 2u);
  // At most one event per closed batch, and the last batch after the stream.
  EXPECT_LE(wait_for(during + 1), static_cast<std::size_t>(took / kTimings.longest) + 2);
}

TEST_F(VaultWatcher, OpeningAnotherVaultOrTheSameAgainLeavesOneWatcher) {
  start();
  start();  // the same vault again: the first watcher ends
  test::write_file(root_ / "notes" / "a.md", "once\n");
  EXPECT_EQ(wait_for(1), 1u);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(events(), 1u);

  states_.get<AppState>().set_current_vault(dir_.path() / "other");
  wait_for_running(0);
  test::write_file(root_ / "notes" / "a.md", "after another vault\n");
  std::this_thread::sleep_for(400ms);
  EXPECT_EQ(events(), 1u);
}

TEST(FsWatcherTest, ReportsPathsAndRefusesAMissingRoot) {
  test::TempDir dir;
  EXPECT_FALSE(platform::FsWatcher::watch(dir.path() / "missing", nullptr, [](platform::FsChange) {}).has_value());
  std::mutex mutex;
  std::vector<fs::path> seen;
  auto watcher = platform::FsWatcher::watch(dir.path(), nullptr, [&](platform::FsChange change) {
    std::lock_guard lock(mutex);
    seen.insert(seen.end(), change.paths.begin(), change.paths.end());
  });
  ASSERT_TRUE(watcher.has_value());
  test::write_file(dir.path() / "x.md", "x");
  const auto end = std::chrono::steady_clock::now() + 5s;
  for (;;) {
    {
      std::lock_guard lock(mutex);
      if (std::ranges::find(seen, dir.path() / "x.md") != seen.end()) break;
    }
    ASSERT_LT(std::chrono::steady_clock::now(), end) << "no report of x.md";
    std::this_thread::sleep_for(10ms);
  }
  watcher->reset();
}

}  // namespace
}  // namespace tamsel
