/*
 * Checks the processor count against the affinity mask read directly, then again with the mask cut
 * to one processor.
 */
#include "platform/cpus.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <thread>

namespace tamsel::platform {
namespace {

TEST(UsableCpus, FollowTheAffinityNotTheMachine) {
  cpu_set_t before;
  CPU_ZERO(&before);
  ASSERT_EQ(::sched_getaffinity(0, sizeof before, &before), 0);
  const std::size_t all = usable_cpus();
  EXPECT_GE(all, 1u);
  EXPECT_LE(all, std::max(1u, std::thread::hardware_concurrency()));
  EXPECT_EQ(all, static_cast<std::size_t>(CPU_COUNT(&before)));

  // Narrowed to one of them, as `taskset -c N` does.
  int first = 0;
  while (!CPU_ISSET(first, &before)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
  // The count is held in a variable so the mask goes back first; the setting belongs to the thread
  // and would otherwise outlast this test.
  const std::size_t narrowed = usable_cpus();
  ASSERT_EQ(::sched_setaffinity(0, sizeof before, &before), 0);
  EXPECT_EQ(narrowed, 1u);
}

}  // namespace
}  // namespace tamsel::platform
