/*
 * Builds the file names of backup archives, reads date and time back out of them, and decides
 * which archives survive thinning. Nothing here touches the disk: create_backup asks for candidate
 * names until one is usable, and prune_backups parses the names it finds, passes the matches to
 * retained_archives and deletes those not returned. The building and parsing halves must agree on
 * one form, name, stamp, optional copy number and suffix, or archives would escape thinning.
 * Calendar arithmetic on day numbers underlies the age and week rules.
 */
#include "backup/archive_names.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

namespace tamsel::backup {

namespace {

constexpr std::string_view kSuffix = ".zip";

bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// `month` must be 1 to 12, since it indexes the table; parse_stamp tests the month before calling.
int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

// `count` ASCII digits at `pos` as a number; none when any is not a digit.
std::optional<int> digits(std::string_view text, std::size_t pos, std::size_t count) {
  if (pos + count > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// "YYYY-MM-DD-HHMM" exactly, with a date and time that exist.
std::optional<ArchiveStamp> parse_stamp(std::string_view text) {
  if (text.size() != 15 || text[4] != '-' || text[7] != '-' || text[10] != '-') return std::nullopt;
  const auto year = digits(text, 0, 4);
  const auto month = digits(text, 5, 2);
  const auto day = digits(text, 8, 2);
  const auto hour = digits(text, 11, 2);
  const auto minute = digits(text, 13, 2);
  if (!year || !month || !day || !hour || !minute) return std::nullopt;
  if (*month < 1 || *month > 12 || *day < 1 || *day > days_in_month(*year, *month)) return std::nullopt;
  if (*hour > 23 || *minute > 59) return std::nullopt;
  return ArchiveStamp{CivilDate{*year, *month, *day}, *hour, *minute};
}

// " N" with N a number from 2 on, without leading zeros.
bool is_copy_number(std::string_view text) {
  // The first name carries no number, so " 1" and " 02" are refused, while " 2" and " 10" pass.
  if (text.size() < 2 || text[0] != ' ' || text[1] == '0') return false;
  if (!std::all_of(text.begin() + 1, text.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  return text.size() > 2 || text[1] >= '2';
}

}  // namespace

// Days since 1970-01-01, negative before it. Years are counted from March, which puts the leap day
// last; 1970-01-01 becomes year 1969, era 4, day 135080 of the era, and 584388 + 135080 - 719468 =
// 0.
std::int64_t days_from_civil(const CivilDate& date) {
  // Howard Hinnant's algorithm.
  const int y = date.year - (date.month <= 2 ? 1 : 0);
  // Division truncates toward zero, so a negative year is shifted to round down: January of year 0
  // gives y = -1, era -1 and yoe 399.
  const int era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned mp = static_cast<unsigned>(date.month > 2 ? date.month - 3 : date.month + 9);
  const unsigned doy = (153 * mp + 2) / 5 + static_cast<unsigned>(date.day) - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return static_cast<std::int64_t>(era) * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

IsoWeek iso_week(const CivilDate& date) {
  const std::int64_t days = days_from_civil(date);
  // 1970-01-01 was a Thursday; ISO weekdays run 1 (Monday) to 7 (Sunday).
  const int weekday = static_cast<int>(((days + 3) % 7 + 7) % 7) + 1;
  // The week belongs to the year of its Thursday.
  const std::int64_t thursday = days - weekday + 4;
  int year = date.year;
  // 2021-01-01 is a Friday whose Thursday is 2020-12-31, so it falls in week 53 of 2020.
  if (thursday < days_from_civil(CivilDate{year, 1, 1})) --year;
  if (thursday >= days_from_civil(CivilDate{year + 1, 1, 1})) ++year;
  const int week = static_cast<int>((thursday - days_from_civil(CivilDate{year, 1, 1})) / 7) + 1;
  return IsoWeek{year, week};
}

std::string archive_base_name(std::string_view safe_name, std::string_view stamp) {
  std::string name(safe_name);
  name += '-';
  name += stamp;
  return name;
}

std::string archive_candidate_name(std::string_view base, int n) {
  std::string name(base);
  if (n > 1) name += " " + std::to_string(n);
  name += kSuffix;
  return name;
}

std::optional<ArchiveStamp> parse_archive_name(std::string_view file_name, std::string_view safe_name) {
  // This length check keeps the index below in range and stops the suffix from overlapping the
  // name or its dash.
  if (file_name.size() < safe_name.size() + 1 + kSuffix.size()) return std::nullopt;
  if (!file_name.starts_with(safe_name) || file_name[safe_name.size()] != '-' || !file_name.ends_with(kSuffix)) {
    return std::nullopt;
  }
  std::string_view middle = file_name.substr(safe_name.size() + 1);
  middle.remove_suffix(kSuffix.size());
  // A middle part shorter than 15 characters passes here and is refused by parse_stamp.
  if (middle.size() > 15 && !is_copy_number(middle.substr(15))) return std::nullopt;
  return parse_stamp(middle.substr(0, 15));
}

std::vector<std::string> retained_archives(const std::vector<DatedArchive>& archives, const CivilDate& today) {
  std::vector<const DatedArchive*> newest_first;
  for (const DatedArchive& archive : archives) newest_first.push_back(&archive);
  // Newest first, so the first archive to reach a day, week or month is its newest; equal stamps
  // keep their input order.
  std::stable_sort(newest_first.begin(), newest_first.end(),
                   [](const DatedArchive* a, const DatedArchive* b) { return a->stamp > b->stamp; });

  std::set<std::string> retained;
  // The newest archive stays even when it is older than every window below.
  if (!newest_first.empty()) retained.insert(newest_first.front()->name);
  std::map<CivilDate, std::string> days;
  std::map<std::tuple<int, int>, std::string> weeks;
  std::map<std::tuple<int, int>, std::string> months;
  const std::int64_t today_days = days_from_civil(today);
  for (const DatedArchive* archive : newest_first) {
    const CivilDate& date = archive->stamp.date;
    const std::int64_t age = today_days - days_from_civil(date);
    if (age < 0) {
      // Dated after today: the clock went back since. Thinning cannot tell how old such an
      // archive really is, so it is left alone.
      retained.insert(archive->name);
      continue;
    }
    if (age < 7) days.try_emplace(date, archive->name);
    // Ages 0 to 27 can touch five ISO weeks when today is not a Sunday.
    if (age < 28) {
      const IsoWeek week = iso_week(date);
      weeks.try_emplace(std::tuple{week.year, week.week}, archive->name);
    }
    // This month and the five before it: in February 2025, September 2024 is 24302 - 24297 = 5 and
    // counts, August does not.
    if ((today.year * 12 + today.month) - (date.year * 12 + date.month) <= 5) {
      months.try_emplace(std::tuple{date.year, date.month}, archive->name);
    }
  }
  for (const auto& [_, name] : days) retained.insert(name);
  for (const auto& [_, name] : weeks) retained.insert(name);
  for (const auto& [_, name] : months) retained.insert(name);

  std::vector<std::string> out;
  for (const DatedArchive& archive : archives) {
    if (retained.contains(archive.name)) out.push_back(archive.name);
  }
  return out;
}

}  // namespace tamsel::backup
