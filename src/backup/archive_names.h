// The names of backup archives and which of them thinning keeps.
//
// An archive is named "{vault}-{YYYY-MM-DD-HHMM}.zip" after the vault's safe name and the
// local time its backup started; when that name is taken by an archive of another vault the
// new one is "{vault}-{YYYY-MM-DD-HHMM} 2.zip", " 3", ... Only names of exactly this form
// count as archives: the suffix ".zip" in lower case, a real calendar date and time.
//
// Thinning keeps the newest archive, the newest of each of the last 7 days, of each ISO week
// with a day in the last 28 days, and of each calendar month among the current one and the
// five before it. An archive dated after today (the clock was set back) is always kept.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamsel::backup {

struct CivilDate {
  int year = 0;
  int month = 0;  // 1 to 12
  int day = 0;    // 1 to 31
  friend auto operator<=>(const CivilDate&, const CivilDate&) = default;
};

struct ArchiveStamp {
  CivilDate date;
  int hour = 0;
  int minute = 0;
  friend auto operator<=>(const ArchiveStamp&, const ArchiveStamp&) = default;
};

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t days_from_civil(const CivilDate& date);
// The ISO 8601 week-numbering year and week of a date.
struct IsoWeek {
  int year = 0;
  int week = 0;
  friend bool operator==(const IsoWeek&, const IsoWeek&) = default;
};
IsoWeek iso_week(const CivilDate& date);

// "{safe_name}-{stamp}" where the stamp is the local time as "%Y-%m-%d-%H%M"; the archive's
// base name before any " N" and ".zip".
std::string archive_base_name(std::string_view safe_name, std::string_view stamp);
// The name of the n-th candidate for a base name: "{base}.zip" for n = 1, else "{base} {n}.zip".
std::string archive_candidate_name(std::string_view base, int n);

// The stamp of an archive of the vault `safe_name`, read from the file name only; none when
// the name is not of that form.
std::optional<ArchiveStamp> parse_archive_name(std::string_view file_name, std::string_view safe_name);

struct DatedArchive {
  std::string name;
  ArchiveStamp stamp;
};

// The names that thinning keeps among `archives` (in the folder's listing order), `today`
// being the local date of the new backup's start.
std::vector<std::string> retained_archives(const std::vector<DatedArchive>& archives, const CivilDate& today);

}  // namespace tamsel::backup
