#include "platform/local_time.h"

#include <gtest/gtest.h>

#include <string>

#include "test_util.h"

namespace tamsel::platform {
namespace {

using test::TimeZone;

TEST(LocalTime, TodaysDateFollowsTheLocalTimeZone) {
  // 2026-10-18 23:30 UTC.
  const std::int64_t ms = 1'792'366'200'000;
  {
    TimeZone utc("UTC0");
    EXPECT_EQ(*local_date_today(FixedClock(ms)), "2026-10-18");
    EXPECT_EQ(*local_date_today(FixedClock(0)), "1970-01-01");
    EXPECT_EQ(*format_local_time(ms, "%Y-%m-%dT%H:%M"), "2026-10-18T23:30");
  }
  {
    TimeZone east("XST-2");  // two hours ahead of UTC
    EXPECT_EQ(*local_date_today(FixedClock(ms)), "2026-10-19");
    EXPECT_EQ(*format_local_time(ms, "%Y-%m-%dT%H:%M"), "2026-10-19T01:30");
  }
  {
    TimeZone west("YST10");  // ten hours behind
    EXPECT_EQ(*local_date_today(FixedClock(ms)), "2026-10-18");
    EXPECT_EQ(*format_local_time(-1, "%Y-%m-%d %H:%M:%S"), "1969-12-31 13:59:59");
  }
}

}  // namespace
}  // namespace tamsel::platform
