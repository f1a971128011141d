#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "test_util.h"

namespace tamsel::platform {
namespace {
namespace fs = std::filesystem;

// Whether another open file description could take the lock `op` right now.
bool could_lock(const fs::path& path, int op) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0) << path;
  const bool locked = ::flock(fd, op | LOCK_NB) == 0;
  ::close(fd);
  return locked;
}

TEST(PlatformFileLock, SharedAdmitsSharedAndExclusiveAdmitsNone) {
  test::TempDir tmp;
  const fs::path path = tmp.path() / "x.lock";
  {
    FileLock shared(path, FileLock::Mode::Shared);
    ASSERT_TRUE(shared.held());
    EXPECT_TRUE(fs::is_regular_file(path));  // made when missing
    EXPECT_EQ(test::mode_of(path) & 0600, 0600u);
    EXPECT_TRUE(could_lock(path, LOCK_SH));
    EXPECT_FALSE(could_lock(path, LOCK_EX));
  }
  {
    FileLock exclusive(path, FileLock::Mode::Exclusive);
    ASSERT_TRUE(exclusive.held());
    EXPECT_FALSE(could_lock(path, LOCK_SH));
    EXPECT_FALSE(could_lock(path, LOCK_EX));
  }
  EXPECT_TRUE(could_lock(path, LOCK_EX));  // released when the object went
}

TEST(PlatformFileLock, ReadOnlyFileServesAndMissingFolderHoldsNothing) {
  test::TempDir tmp;
  const fs::path path = tmp.path() / "ro.lock";
  test::write_file(path, "");
  fs::permissions(path, fs::perms::owner_read);
  {
    FileLock lock(path, FileLock::Mode::Exclusive);
    EXPECT_TRUE(lock.held());
    EXPECT_FALSE(could_lock(path, LOCK_SH));
  }
  FileLock none(tmp.path() / "missing" / "x.lock", FileLock::Mode::Shared);
  EXPECT_FALSE(none.held());
}

}  // namespace
}  // namespace tamsel::platform
