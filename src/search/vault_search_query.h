// The query language of the vault search: plain words, quoted phrases and filter tokens
// that begin with "$" ($task / $tasks, $words, $updated), and the filters' tests on one
// note. Parsing never fails: a token that is not a well-formed filter is searched for as a
// word, exactly as written.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/analysis_records.h"

namespace tamsel {

// An inclusive range of word counts; no upper bound is the largest 64-bit value.
struct WordRange {
  std::uint64_t min = 0;
  std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  friend bool operator==(const WordRange&, const WordRange&) = default;
};

// $updated: changed within a period, longer ago than a period, or today (local date).
struct UpdatedFilter {
  enum class Kind : std::uint8_t { Within, OlderThan, Today };
  Kind kind = Kind::Within;
  std::uint64_t seconds = 0;  // the period; 0 for Today
  friend bool operator==(const UpdatedFilter&, const UpdatedFilter&) = default;
};

// $task: open ("todo" or "doing") or done task lines.
enum class TaskFilter : std::uint8_t { Open, Done };

struct VaultQuery {
  // The plain words in their order, then each phrase wrapped in double quotes, joined by
  // single spaces.
  std::string text;
  std::optional<WordRange> words;
  std::optional<UpdatedFilter> updated;
  std::optional<TaskFilter> task;
  friend bool operator==(const VaultQuery&, const VaultQuery&) = default;
};

VaultQuery parse_vault_query(std::string_view query);

// ASCII digits and one unit letter ("d" a day, "w" 7 days, "m" 30 days) as seconds; none
// for anything else, and for a count whose seconds would not fit in 64 bits.
std::optional<std::uint64_t> parse_period(std::string_view text);

// The $updated test; times in milliseconds since the Unix epoch. A file changed after the
// start counts as changed at the start. True without the filter.
bool updated_matches(const VaultQuery& query, std::int64_t last_write_ms, std::int64_t start_ms);

// Words of a text: each kana, CJK or Hangul character alone, and each other run of
// alphabetic or numeric characters.
std::uint64_t count_words(std::string_view text);

// The $words test on a note's whole text. True without the filter.
bool word_count_matches(const VaultQuery& query, std::string_view text);

// The line numbers of the issues that fit the filter, in issue order.
std::vector<std::uint64_t> issue_lines_with_status(const std::vector<Issue>& issues, TaskFilter filter);

}  // namespace tamsel
