#include "shell/backups.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "command_fixture.h"

namespace tamsel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Waits (at most 10 s) for `done`; the test then checks it, so a slow machine only makes
// the test slower, never wrong.
template <class Fn>
bool eventually(Fn done) {
  for (int i = 0; i < 1000 && !done(); ++i) std::this_thread::sleep_for(10ms);
  return done();
}

class BackupThreadTest : public test::CommandFixture {
 protected:
  BackupThreadTest() { services_.backups = threads_.get(); }
  ~BackupThreadTest() override {
    threads_.reset();
    services_.backups = nullptr;
  }
  fs::path vault(const char* name = "v") const { return dir_.path() / name; }
  fs::path folder() const { return dir_.path() / "backups"; }
  void open(const fs::path& root) {
    test::write_file(root / "notes" / "a.md", "a");
    app_.state<AppState>().set_current_vault(root);
    spawn_backup_thread(app_, root);
  }
  std::size_t backup_events() const {
    std::size_t n = 0;
    for (const auto& e : shell_.emitted()) n += e.event == "tamsel-backup" ? 1 : 0;
    return n;
  }
  std::size_t archives() const {
    std::error_code ec;
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(folder(), ec)) n += e.path().extension() == ".zip" ? 1 : 0;
    return n;
  }

  test::TimeZone tz_{"UTC"};
  std::unique_ptr<BackupThreads> threads_ = std::make_unique<BackupThreads>(BackupTimings{20ms, 50ms});
};

TEST_F(BackupThreadTest, BacksUpWhenDueAndOnlyThen) {
  ASSERT_TRUE(settings_.set_backup_folder(folder().string()));
  open(vault());
  ASSERT_TRUE(eventually([&] { return backup_events() == 1; }));
  EXPECT_EQ(archives(), 1u);
  // Not due again for a day, however many looks pass.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(backup_events(), 1u);
  clock_.advance(86'400'000);
  ASSERT_TRUE(eventually([&] { return backup_events() == 2; }));
  EXPECT_EQ(archives(), 2u);
}

TEST_F(BackupThreadTest, WithoutAFolderNothingIsRecorded) {
  open(vault());
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(backup_events(), 0u);
  EXPECT_TRUE(settings_.load_config().backup.last.empty());
  // A folder set meanwhile is used from the next look.
  ASSERT_TRUE(settings_.set_backup_folder(folder().string()));
  EXPECT_TRUE(eventually([&] { return backup_events() == 1; }));
}

TEST_F(BackupThreadTest, AThreadEndsWhenANewerOneStartsOrItsVaultCloses) {
  open(vault("a"));
  open(vault("b"));
  open(vault("a"));
  // Only the newest of the three stays.
  ASSERT_TRUE(eventually([&] { return threads_->running() == 1; }));
  app_.state<AppState>().set_current_vault(vault("b"));
  EXPECT_TRUE(eventually([&] { return threads_->running() == 0; }));
  EXPECT_EQ(app_.state<BackupGuard>().generation.load(), 3u);
}

TEST_F(BackupThreadTest, TheProgramsEndDoesNotWaitForTheFirstLook) {
  // With the real timings: the end wakes the thread from its 40 s wait.
  threads_ = std::make_unique<BackupThreads>();
  services_.backups = threads_.get();
  open(vault());
  ASSERT_EQ(threads_->running(), 1u);
  // Were the wait not cut short, this would hold the test for 40 s.
  threads_.reset();
  services_.backups = nullptr;
}

}  // namespace
}  // namespace tamsel
