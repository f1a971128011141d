/*
 * Checks the query parser, the period parser and the filter tests of the vault search on fixed
 * inputs, without files. The parsing tables compare whole VaultQuery values, built by small
 * helpers that set one filter each, so a row also shows that the other filters stay unset. Later
 * tests feed queries through parse_vault_query first and then apply the result to a time or a
 * text, which ties the two steps together. Times are given as numbers or built with mktime, so no
 * test depends on the moment it runs.
 */
#include "search/vault_search_query.h"

#include <gtest/gtest.h>

#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamsel {
namespace {

// Equals the default upper bound of WordRange, so a row that names it expects a range with no
// upper bound.
constexpr std::uint64_t kNoMax = std::numeric_limits<std::uint64_t>::max();
// A day in seconds, the unit of UpdatedFilter and parse_period; 7 * kDay is 604,800.
constexpr std::uint64_t kDay = 86'400;

// VaultQuery is filled by position here and in the helpers below: text, words, updated, task. A
// change to the order of its members has to be made in these initializers too.
VaultQuery words(std::string text, std::uint64_t min, std::uint64_t max) {
  return {std::move(text), WordRange{min, max}, std::nullopt, std::nullopt};
}
VaultQuery updated(std::string text, UpdatedFilter::Kind kind, std::uint64_t seconds) {
  return {std::move(text), std::nullopt, UpdatedFilter{kind, seconds}, std::nullopt};
}
VaultQuery task(std::string text, TaskFilter filter) { return {std::move(text), std::nullopt, std::nullopt, filter}; }
VaultQuery plain(std::string text) { return {std::move(text), std::nullopt, std::nullopt, std::nullopt}; }

TEST(VaultSearchQueryParse, FiltersAndWordsTable) {
  using K = UpdatedFilter::Kind;
  // Exclusive bounds move by one to fit the inclusive WordRange: "<10" becomes a maximum of 9 and
  // ">3" a minimum of 4. "<0" and ">18446744073709551615" have no such neighbour in 64 bits, so
  // the token stays in the text. A bare count sets the minimum alone.
  const struct {
    std::string_view query;
    VaultQuery parsed;
  } cases[] = {
      {"", plain("")},
      {"   ", plain("")},
      {"plan \"next step\" budget", plain("plan budget \"next step\"")},
      {"a \"b c", plain("a \"b c\"")},  // an unmatched quote: the rest is one phrase
      {"\"\" x", plain("x \"\"")},      // an empty phrase stays
      {"\"one\" \"two\"", plain("\"one\" \"two\"")},
      {"Plan\u3000Budget", plain("Plan Budget")},  // split at Unicode white space, case kept
      // Tasks.
      {"$task", task("", TaskFilter::Open)},
      {"$task:open x", task("x", TaskFilter::Open)},
      {"$TASKS:Done", task("", TaskFilter::Done)},
      {"$task:closed", plain("$task:closed")},
      {"$task:done $task", task("", TaskFilter::Open)},  // the last one counts
      {"\"$task\"", plain("\"$task\"")},                 // inside quotes it is a phrase
      // Word counts.
      {"$words:100..500", words("", 100, 500)},
      {"$words:+1..+2", words("", 1, 2)},
      {"$words:..500", plain("$words:..500")},
      {"$words:100..", plain("$words:100..")},
      {"$words:", plain("$words:")},
      {"$words", plain("$words")},
      {"$words:<10", words("", 0, 9)},
      {"$words:<0", plain("$words:<0")},
      {"$words:>3", words("", 4, kNoMax)},
      {"$words:3", words("", 3, kNoMax)},
      {"$words:-3", plain("$words:-3")},
      {"$words:3x", plain("$words:3x")},
      {"$words:18446744073709551615", words("", kNoMax, kNoMax)},
      {"$words:18446744073709551616", plain("$words:18446744073709551616")},
      {"$words:>18446744073709551615", plain("$words:>18446744073709551615")},
      {"$Words:1..2 $words:5", words("", 5, kNoMax)},
      // Updated.
      {"$updated:7d", updated("", K::Within, 7 * kDay)},
      {"$updated:<2w", updated("", K::Within, 14 * kDay)},
      {"$updated:>30d", updated("", K::OlderThan, 30 * kDay)},
      {"$updated:1m", updated("", K::Within, 30 * kDay)},
      {"$updated:7D", updated("", K::Within, 7 * kDay)},
      {"$updated:TODAY", updated("", K::Today, 0)},
      {"$updated:7", plain("$updated:7")},
      {"$updated:7y", plain("$updated:7y")},
      {"$updated:d", plain("$updated:d")},
      {"$updated:", plain("$updated:")},
      {"$updated:99999999999999999999d", plain("$updated:99999999999999999999d")},
      // Everything at once, words in order, the phrase last.
      {"$task:done alpha \"the phrase\" $words:<100 beta $updated:today",
       {"alpha beta \"the phrase\"", WordRange{0, 99}, UpdatedFilter{K::Today, 0}, TaskFilter::Done}},
      {"$other:1 $", plain("$other:1 $")},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_vault_query(c.query), c.parsed) << c.query;
}

// parse_period takes only the lower-case unit, while the table above accepts "$updated:7D", so the
// case has to be settled before a period gets here. For the limit, 213503982334601 days are
// 18,446,744,073,709,526,400 seconds, which leaves 25,215 below the 64-bit maximum, less than one
// more day.
TEST(VaultSearchQueryParse, Periods) {
  const struct {
    std::string_view text;
    std::optional<std::uint64_t> seconds;
  } cases[] = {
      {"1d", kDay},
      {"2w", 14 * kDay},
      {"3m", 90 * kDay},
      {"0d", 0},
      {"007d", 7 * kDay},
      {"7D", std::nullopt},
      {"7", std::nullopt},
      {"d", std::nullopt},
      {"7dd", std::nullopt},
      {"+7d", std::nullopt},
      {" 7d", std::nullopt},
      {"7y", std::nullopt},
      {"", std::nullopt},
      {"213503982334601d", 213503982334601 * kDay},
      {"213503982334602d", std::nullopt},  // its seconds would not fit in 64 bits
  };
  for (const auto& c : cases) EXPECT_EQ(parse_period(c.text), c.seconds) << c.text;
}

// The two kinds meet without a gap or an overlap: an age of exactly the period is still Within,
// and one millisecond more is OlderThan.
TEST(VaultSearchQueryUpdated, AgesAgainstTheStart) {
  const std::int64_t start = 1'700'000'000'000;
  const VaultQuery week = parse_vault_query("$updated:7d");
  const VaultQuery older = parse_vault_query("$updated:>30d");
  const std::int64_t week_ms = 7 * 86'400'000;
  EXPECT_TRUE(updated_matches(week, start - week_ms, start));
  EXPECT_FALSE(updated_matches(week, start - week_ms - 1, start));  // sub-second precision
  // The LL suffix is needed: 30 * 86'400'000 is 2,592,000,000, more than a 32-bit int holds,
  // whereas the 604,800,000 of a week still fits.
  EXPECT_FALSE(updated_matches(older, start - 30LL * 86'400'000, start));
  EXPECT_TRUE(updated_matches(older, start - 30LL * 86'400'000 - 1, start));
  // A last write in the future is age 0: within every period, older than none.
  EXPECT_TRUE(updated_matches(week, start + 5'000, start));
  EXPECT_FALSE(updated_matches(older, start + 5'000, start));
  // A period of 0 accepts an age of 0, since the bound is inclusive.
  EXPECT_TRUE(updated_matches(parse_vault_query("$updated:0d"), start, start));
  // Without the filter every note passes.
  EXPECT_TRUE(updated_matches(parse_vault_query("plan"), 0, start));
}

TEST(VaultSearchQueryUpdated, TodayIsTheLocalCalendarDate) {
  const VaultQuery today = parse_vault_query("$updated:today");
  // Both times come from mktime, which reads the fields as local time, so the test holds in
  // whatever time zone it runs.
  std::tm noon{};
  // tm_year counts from 1900 and tm_mon from 0, so the fields give 10 May 2024.
  noon.tm_year = 124;
  noon.tm_mon = 4;
  noon.tm_mday = 10;
  noon.tm_hour = 12;
  // A negative value lets mktime find out whether daylight saving time applies on that date.
  noon.tm_isdst = -1;
  const std::int64_t midday = static_cast<std::int64_t>(std::mktime(&noon)) * 1000;
  // The first mktime call has normalized the struct in place; changing the time of day alone keeps
  // the same date for the second call.
  noon.tm_hour = 0;
  noon.tm_min = 0;
  noon.tm_sec = 0;
  const std::int64_t midnight = static_cast<std::int64_t>(std::mktime(&noon)) * 1000;
  EXPECT_TRUE(updated_matches(today, midnight, midday));
  EXPECT_FALSE(updated_matches(today, midnight - 1, midday));  // the day before, locally
  EXPECT_TRUE(updated_matches(today, midday + 3'600'000, midday));
}

TEST(VaultSearchQueryWords, CountsRunsAndCjkCharacters) {
  // "abc你好def" gives 4: the run "abc", two single characters and the run "def". Underscore and
  // hyphen end a run, so "one-two_three" gives 3. The kana and Hangul row adds up 4 + 4 + 3
  // characters to 11.
  const struct {
    std::string_view text;
    std::uint64_t words;
  } cases[] = {
      {"", 0},
      {"Hello, world 你好", 4},
      {"abc你好def", 4},
      {"one-two_three", 3},
      {"x1 2y 42", 3},
      {"Straße über ½", 3},  // ½ is numeric
      {"ひらがな カタカナ 한국어", 11},
      {"\u3000 ... !!", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(count_words(c.text), c.words) << c.text;
  // The same text of 4 words is held against a minimum of 4, a maximum of 3 and the range 2 to 4,
  // so both ends prove to be inclusive.
  EXPECT_TRUE(word_count_matches(parse_vault_query("$words:4"), "Hello, world 你好"));
  EXPECT_FALSE(word_count_matches(parse_vault_query("$words:<4"), "Hello, world 你好"));
  EXPECT_TRUE(word_count_matches(parse_vault_query("$words:2..4"), "Hello, world 你好"));
  EXPECT_TRUE(word_count_matches(parse_vault_query("anything"), ""));
}

TEST(VaultSearchQueryTasks, LinesOfTheIssuesThatFit) {
  std::vector<Issue> issues(4);
  const IssueStatus statuses[] = {IssueStatus::Todo, IssueStatus::Done, IssueStatus::Doing, IssueStatus::Canceled};
  for (std::size_t i = 0; i < issues.size(); ++i) {
    issues[i].line = 10 + i;
    issues[i].status = statuses[i];
  }
  EXPECT_EQ(issue_lines_with_status(issues, TaskFilter::Open), (std::vector<std::uint64_t>{10, 12}));
  EXPECT_EQ(issue_lines_with_status(issues, TaskFilter::Done), (std::vector<std::uint64_t>{11}));
}

}  // namespace
}  // namespace tamsel
