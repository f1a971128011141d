#include "vault_store/temp_files.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "platform/file_io.h"
#include "test_util.h"

namespace tamsel::vault_store {
namespace {
namespace fs = std::filesystem;

constexpr std::int64_t kNow = 1700000000000;
constexpr std::string_view kTemp = ".tamsel-tmp-0123456789abcdef";

// Writes a file and sets its modification time to `age_ms` before kNow.
void put(const fs::path& path, std::int64_t age_ms) {
  test::write_file(path, "x");
  const std::int64_t when = kNow - age_ms;
  const timespec times[2] = {{when / 1000, (when % 1000) * 1000000}, {when / 1000, (when % 1000) * 1000000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

std::set<std::string> all_files(const fs::path& root) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_directory() || e.is_symlink()) out.insert(e.path().lexically_relative(root).string());
  }
  return out;
}

TEST(StaleTempFiles, OnlyTamselsOwnDayOldTempFilesGo) {
  test::TempDir dir;
  const fs::path root = dir.path();
  const std::int64_t day = kStaleTempFileMs;
  test::TempDir outside;
  put(outside.path() / kTemp, 2 * day);
  put(root / kTemp, day);                                         // goes: exactly a day old
  put(root / ".tamsel" / "history" / "a.md" / kTemp, 3 * day);    // goes
  put(root / "notes" / "Sub" / "Deep" / kTemp, 2 * day);          // goes
  put(root / "notes" / kTemp, day - 1);                           // stays: a writer may be at work
  put(root / "notes" / ".tamsel-tmp-0123456789ABCDEF", 2 * day);  // stays: not our name
  put(root / "notes" / ".tamsel-tmp-x", 2 * day);
  put(root / "notes" / "Plan.md", 2 * day);
  put(root / "notes" / ".obsidian" / kTemp, 2 * day);             // stays: hidden folders are not ours
  fs::create_directories(root / ".tamsel" / kTemp);               // stays: a folder
  fs::create_directory_symlink(outside.path(), root / "notes" / "linked");
  fs::create_symlink(outside.path() / kTemp, root / "notes" / "Sub" / kTemp);  // stays: a link
  const platform::FixedClock clock(kNow);

  remove_stale_temp_files(root, clock);
  EXPECT_EQ(all_files(root), (std::set<std::string>{
                                 "notes/" + std::string(kTemp),
                                 "notes/.tamsel-tmp-0123456789ABCDEF",
                                 "notes/.tamsel-tmp-x",
                                 "notes/Plan.md",
                                 "notes/.obsidian/" + std::string(kTemp),
                                 "notes/linked",
                                 "notes/Sub/" + std::string(kTemp),
                             }));
  EXPECT_TRUE(fs::exists(outside.path() / kTemp)) << "links are never followed";
  EXPECT_TRUE(fs::is_directory(root / ".tamsel" / kTemp));
}

// A file whose name holds its writer goes as soon as that writer no longer runs, whatever
// its age, and never while it runs.
TEST(StaleTempFiles, AFileGoesWhenItsWriterHasEnded) {
  test::TempDir dir;
  const fs::path root = dir.path();
  const std::string live = ".tamsel-tmp-100-0123456789abcdef";
  const std::string ended = ".tamsel-tmp-200-0123456789abcdef";
  put(root / "notes" / live, 5 * kStaleTempFileMs);
  put(root / "notes" / "Sub" / ended, 0);
  put(root / ".tamsel" / ended, 0);
  const platform::FixedClock clock(kNow);
  remove_stale_temp_files(root, clock, [](std::uint32_t pid) { return pid == 100; });
  EXPECT_EQ(all_files(root), (std::set<std::string>{"notes/" + live}));

  // Every opening sweeps: a file left since the last one goes at the next.
  put(root / "notes" / ended, 0);
  remove_stale_temp_files(root, clock, [](std::uint32_t pid) { return pid == 100; });
  EXPECT_FALSE(fs::exists(root / "notes" / ended));
}

// A writer killed halfway through replacing a note leaves its temporary file; the next
// opening removes it and the note is whole, the old text or the new.
TEST(StaleTempFiles, AKilledSaveLeavesNothingAfterTheNextOpening) {
  test::TempDir dir;
  const fs::path root = dir.path();
  const fs::path note = root / "notes" / "big.md";
  const std::string old_text(1 << 20, 'a');
  const std::string new_text(4 << 20, 'b');
  test::write_file(note, old_text);

  const auto leftovers = [&] {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(root / "notes")) {
      if (platform::is_temp_file_name(e.path().filename().string())) found.push_back(e.path().filename().string());
    }
    return found;
  };
  // Each round kills a writer as soon as its temporary file shows; a round in which the
  // rename won the race is tried again.
  std::vector<std::string> left;
  pid_t writer = -1;
  for (int round = 0; round < 50 && left.empty(); ++round) {
    writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
      while (true) (void)platform::write_file_atomic(note, new_text);
    }
    while (leftovers().empty()) ::sched_yield();
    ::kill(writer, SIGKILL);
    ASSERT_EQ(::waitpid(writer, nullptr, 0), writer);
    left = leftovers();
  }
  ASSERT_EQ(left.size(), 1u) << "no write was caught halfway";
  EXPECT_EQ(platform::parse_temp_file_name(left.front())->writer, static_cast<std::uint32_t>(writer));

  remove_stale_temp_files(root, platform::FixedClock(kNow));
  EXPECT_TRUE(leftovers().empty());
  const std::string text = platform::read_file(note).value();
  EXPECT_TRUE(text == old_text || text == new_text) << "a note of " << text.size() << " bytes";
}

}  // namespace
}  // namespace tamsel::vault_store
