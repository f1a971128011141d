#include "backup/archive_names.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace tamsel::backup {
namespace {

TEST(ArchiveNames, OnlyExactNamesWithARealDateAndTimeCount) {
  struct Case {
    const char* name;
    bool counts;
  };
  const Case cases[] = {
      {"My Notes-2025-03-07-0905.zip", true},
      {"My Notes-2024-02-29-2359.zip", true},
      {"My Notes-2025-03-07-0905 2.zip", true},   // the next free name beside another vault's
      {"My Notes-2025-03-07-0905 13.zip", true},
      {"My Notes-2025-03-07-0905.ZIP", false},    // the suffix is compared exactly
      {"My Notes-2025-13-07-0905.zip", false},    // month 13
      {"My Notes-2025-02-29-0905.zip", false},    // no 29 February in 2025
      {"My Notes-2025-03-07-2400.zip", false},
      {"My Notes-2025-03-07-0960.zip", false},
      {"My Notes-2025-3-07-0905.zip", false},
      {"My Notes-2025-03-07-0905 1.zip", false},
      {"My Notes-2025-03-07-0905 02.zip", false},
      {"My Notes-2025-03-07-0905x.zip", false},
      {"My Notes-2025-03-07-0905.zip.part", false},  // a partial file is never an archive
      {"Other-2025-03-07-0905.zip", false},
      {"My Notes 2-2025-03-07-0905.zip", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_archive_name(c.name, "My Notes").has_value(), c.counts) << c.name;
  }
  EXPECT_EQ(parse_archive_name("My Notes-2025-03-07-0905.zip", "My Notes"),
            (ArchiveStamp{CivilDate{2025, 3, 7}, 9, 5}));
  EXPECT_EQ(archive_candidate_name(archive_base_name("My Notes", "2025-03-07-0905"), 1), "My Notes-2025-03-07-0905.zip");
  EXPECT_EQ(archive_candidate_name("v-2025-03-07-0905", 2), "v-2025-03-07-0905 2.zip");
}

TEST(ArchiveNames, IsoWeeksAtTheTurnOfTheYear) {
  struct Case {
    CivilDate date;
    IsoWeek week;
  };
  const Case cases[] = {
      {{2021, 1, 3}, {2020, 53}},  {{2021, 1, 4}, {2021, 1}},   {{2024, 12, 30}, {2025, 1}},
      {{2026, 1, 1}, {2026, 1}},   {{2027, 1, 1}, {2026, 53}},  {{2025, 3, 15}, {2025, 11}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(iso_week(c.date), c.week) << c.date.year << "-" << c.date.month << "-" << c.date.day;
  }
}

std::string name_of(int year, int month, int day, int hour = 12, int minute = 0) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "v-%04d-%02d-%02d-%02d%02d.zip", year, month, day, hour, minute);
  return buffer;
}

DatedArchive dated(int year, int month, int day, int hour = 12, int minute = 0) {
  return DatedArchive{name_of(year, month, day, hour, minute), ArchiveStamp{CivilDate{year, month, day}, hour, minute}};
}

TEST(Thinning, SixtyDailyArchivesKeepTheRecentDaysWeeksAndMonths) {
  // 15 January to 15 March 2025, a Saturday, one archive a day.
  std::vector<DatedArchive> archives;
  for (int d = 15; d <= 31; ++d) archives.push_back(dated(2025, 1, d));
  for (int d = 1; d <= 28; ++d) archives.push_back(dated(2025, 2, d));
  for (int d = 1; d <= 15; ++d) archives.push_back(dated(2025, 3, d));
  ASSERT_EQ(archives.size(), 60u);
  const std::vector<std::string> kept = retained_archives(archives, CivilDate{2025, 3, 15});
  const std::vector<std::string> expected = {
      name_of(2025, 1, 31),  // month January
      name_of(2025, 2, 16),  // the week of 10-16 February: 16 February is 27 days old
      name_of(2025, 2, 23),  // week of 17-23 February
      name_of(2025, 2, 28),  // month February
      name_of(2025, 3, 2),   // week of 24 February - 2 March
      name_of(2025, 3, 9),   name_of(2025, 3, 10), name_of(2025, 3, 11), name_of(2025, 3, 12),
      name_of(2025, 3, 13),  name_of(2025, 3, 14), name_of(2025, 3, 15),  // the last 7 days
  };
  EXPECT_EQ(kept, expected);
}

TEST(Thinning, OlderDaysKeepOnlyTheirNewestAndOnlyWhenItLeadsAWeekOrMonth) {
  const std::vector<DatedArchive> archives = {
      dated(2025, 2, 20, 9, 0),  dated(2025, 2, 20, 18, 30),  // 23 days old: its week's newest is 23 Feb
      dated(2025, 2, 23, 8, 0),  dated(2025, 2, 23, 20, 0),   // the newest of that week
      dated(2025, 2, 10, 7, 0),                                // the newest of its week (age 33: none) - gone
      dated(2024, 9, 30, 23, 59),                               // the sixth month back - gone
      dated(2024, 10, 1, 0, 0),                                 // the fifth month back - kept
      dated(2025, 3, 15, 10, 0),
  };
  const std::vector<std::string> kept = retained_archives(archives, CivilDate{2025, 3, 15});
  const std::vector<std::string> expected = {name_of(2025, 2, 23, 20, 0), name_of(2024, 10, 1, 0, 0),
                                             name_of(2025, 3, 15, 10, 0)};
  EXPECT_EQ(kept, expected);
}

TEST(Thinning, ArchivesDatedAfterTodayAreKept) {
  // The clock went back: the archives it wrote before look as if they came from the future.
  const std::vector<DatedArchive> archives = {dated(2025, 3, 20), dated(2025, 3, 18), dated(2025, 3, 15),
                                              dated(2025, 3, 14)};
  EXPECT_EQ(retained_archives(archives, CivilDate{2025, 3, 15}).size(), 4u);
  // The only archive is kept whatever its date.
  EXPECT_EQ(retained_archives({dated(2020, 1, 1)}, CivilDate{2025, 3, 15}), std::vector{name_of(2020, 1, 1)});
}

}  // namespace
}  // namespace tamsel::backup
