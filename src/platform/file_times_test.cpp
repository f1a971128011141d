#include "platform/file_times.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

#include "test_util.h"

namespace tamsel::platform {
namespace {
namespace fs = std::filesystem;

std::int64_t wall_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

bool has_birth_time(const fs::path& path) {
  struct statx st {};
  return ::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &st) == 0 && (st.stx_mask & STATX_BTIME) != 0;
}

TEST(PlatformFileTimes, ANewFileWasCreatedNow) {
  test::TempDir tmp;
  const std::int64_t before = wall_ms();
  test::write_file(tmp.path() / "a.png", "x");
  const std::int64_t after = wall_ms();
  const Result<std::int64_t> created = file_created_ms(tmp.path() / "a.png", Follow::yes);
  ASSERT_TRUE(created.has_value()) << created.error();
  // File-system clocks may run a tick behind the wall clock.
  EXPECT_GE(*created, before - 1000);
  EXPECT_LE(*created, after + 1000);
}

TEST(PlatformFileTimes, BirthTimeIsKeptWhenTheModificationTimeChanges) {
  test::TempDir tmp;
  const fs::path file = tmp.path() / "a.png";
  test::write_file(file, "x");
  const std::int64_t written = wall_ms();
  // Set the modification time to 2001-09-09 01:46:40.250 UTC.
  const struct timespec times[2] = {{1000000000, 250000000}, {1000000000, 250000000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  const Result<std::int64_t> created = file_created_ms(file, Follow::yes);
  ASSERT_TRUE(created.has_value()) << created.error();
  if (has_birth_time(file)) {
    EXPECT_GE(*created, written - 5000);
  } else {
    EXPECT_EQ(*created, 1000000000250);
  }
}

TEST(PlatformFileTimes, MissingEntryIsAnIoError) {
  test::TempDir tmp;
  fs::create_symlink(tmp.path() / "missing", tmp.path() / "dangling");
  const Result<std::int64_t> missing = file_created_ms(tmp.path() / "missing", Follow::no);
  ASSERT_FALSE(missing.has_value());
  ASSERT_NE(missing.error().io_error(), nullptr);
  EXPECT_EQ(missing.error().io_error()->code, ENOENT);
  // The link itself exists; what it points to does not.
  EXPECT_TRUE(file_created_ms(tmp.path() / "dangling", Follow::no).has_value());
  EXPECT_FALSE(file_created_ms(tmp.path() / "dangling", Follow::yes).has_value());
}

}  // namespace
}  // namespace tamsel::platform
