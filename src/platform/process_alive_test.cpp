#include "platform/process_alive.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>

namespace tamsel::platform {
namespace {

TEST(PlatformProcessTest, ThisProcessRuns) {
  EXPECT_EQ(current_process_id(), static_cast<std::uint32_t>(::getpid()));
  EXPECT_TRUE(process_is_running(current_process_id()));
}

TEST(PlatformProcessTest, AChildRunsUntilItIsReaped) {
  int gate[2];
  ASSERT_EQ(::pipe(gate), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Wait until the parent has looked, then end.
    char c;
    ::close(gate[1]);
    (void)!::read(gate[0], &c, 1);
    ::_exit(0);
  }
  ::close(gate[0]);
  const auto pid = static_cast<std::uint32_t>(child);
  EXPECT_TRUE(process_is_running(pid));
  ::close(gate[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_FALSE(process_is_running(pid)) << "a reaped child is gone";
}

TEST(PlatformProcessTest, IdsThatNameNoSingleProcessAreNotRunning) {
  EXPECT_FALSE(process_is_running(0));
  EXPECT_FALSE(process_is_running(0xFFFFFFFFu)) << "would be kill(-1, 0)";
  EXPECT_FALSE(process_is_running(0x80000000u));
}

TEST(PlatformProcessTest, AProcessOfAnotherUserRuns) {
  // pid 1 exists in every pid namespace and belongs to root. Asked by another user, the
  // kernel refuses with EPERM, which still means it runs; when the tests run as root, a
  // child gives up root first so that the refusal is what gets tested.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::geteuid() == 0 && ::setuid(65534) != 0) ::_exit(2);
    ::_exit(process_is_running(1) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace tamsel::platform
