#include "vault_store/temp_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <set>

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
                                 ".tamsel/temp-sweep",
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

// A sweep walks the whole vault, so it runs at most once a day.
TEST(StaleTempFiles, SweptAtMostOnceADay) {
  test::TempDir dir;
  const fs::path root = dir.path();
  fs::create_directories(root / ".tamsel");
  platform::FixedClock clock(kNow);
  remove_stale_temp_files(root, clock);
  EXPECT_EQ(platform::read_file(root / ".tamsel" / "temp-sweep").value(), std::to_string(kNow));

  put(root / "notes" / kTemp, 2 * kStaleTempFileMs);
  clock.advance(kStaleTempFileMs - 1);
  remove_stale_temp_files(root, clock);
  EXPECT_TRUE(fs::exists(root / "notes" / kTemp));
  clock.advance(1);
  remove_stale_temp_files(root, clock);
  EXPECT_FALSE(fs::exists(root / "notes" / kTemp));
}

}  // namespace
}  // namespace tamsel::vault_store
