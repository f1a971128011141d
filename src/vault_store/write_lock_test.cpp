#include "vault_store/write_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "vault_store/notes.h"
#include "test_util.h"

namespace tamsel::vault_store {
namespace {
namespace fs = std::filesystem;

// Whether another open file description could take the write lock right now.
bool lock_is_free(const fs::path& root) {
  const int fd = ::open(write_lock_path(root).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

TEST(VaultWriteLock, HeldWhileTheObjectLivesAndMadeWithItsFolder) {
  test::TempDir vault;
  {
    Result<VaultWriteLock> lock = VaultWriteLock::acquire(vault.path());
    ASSERT_TRUE(lock.has_value()) << lock.error();
    EXPECT_TRUE(fs::is_regular_file(vault.path() / ".tamsel" / "notes.lock"));
    EXPECT_FALSE(lock_is_free(vault.path()));
    VaultWriteLock moved = std::move(*lock);
    EXPECT_FALSE(lock_is_free(vault.path()));
  }
  EXPECT_TRUE(lock_is_free(vault.path()));
}

// The lock dies with its process: a holder killed outright leaves nothing that blocks.
TEST(VaultWriteLock, AKilledHolderLeavesNoStaleLock) {
  test::TempDir vault;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const Result<VaultWriteLock> lock = VaultWriteLock::acquire(vault.path());
    ::kill(::getpid(), lock ? SIGKILL : SIGTERM);
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child could not take the lock";
  EXPECT_TRUE(lock_is_free(vault.path()));
  EXPECT_TRUE(VaultWriteLock::acquire(vault.path()).has_value());
}

// A lock file that cannot be made fails every change with an io error that says so; nothing
// is ever written without the lock. (".tamsel" being a file stands in for a read-only one,
// which would not stop the super-user the tests may run as.)
TEST(VaultWriteLock, NoLockFileNoWrite) {
  test::TempDir vault;
  test::write_file(vault.path() / "notes" / "Plan.md", "v1");
  test::write_file(vault.path() / ".tamsel", "in the way");
  const platform::FixedClock clock(1700000000000);

  const Result<VaultWriteLock> lock = VaultWriteLock::acquire(vault.path());
  ASSERT_FALSE(lock.has_value());
  EXPECT_EQ(lock.error().kind(), AppError::Kind::Io);
  EXPECT_EQ(lock.error().message(), "io error: cannot lock the vault for writing: " +
                                        (vault.path() / ".tamsel" / "notes.lock").string() +
                                        ": Not a directory (os error 20)");

  EXPECT_EQ(vault_write_note(vault.path(), "Plan.md", "v2", {}, clock).error(), lock.error());
  EXPECT_EQ(vault_create_note(vault.path(), "", "New", "text").error(), lock.error());
  EXPECT_EQ(test::files_under(vault.path() / "notes"), (std::map<std::string, std::string>{{"Plan.md", "v1"}}));
}

}  // namespace
}  // namespace tamsel::vault_store
