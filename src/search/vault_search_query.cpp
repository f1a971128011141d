/*
 * Turns a search string into a VaultQuery and applies its filters to a note. parse_vault_query
 * offers each token outside double quotes to read_filter; one that parses sets a member of the
 * query, and one that does not stays search text, so a malformed filter is searched for instead of
 * reported. The tests differ in what they need: updated_matches takes only times and can run
 * before a note is read, while word_count_matches needs its text and issue_lines_with_status its
 * parsed issues. An unset age or word filter passes every note.
 */
#include "search/vault_search_query.h"

#include <ctime>

#include "base/text.h"
#include "base/unicode.h"

namespace tamsel {

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// An optional "+" and at least one decimal digit, within 64 bits.
std::optional<std::uint64_t> parse_number(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, since unsigned arithmetic would wrap silently. With value
    // 1844674407370955161, a digit 5 still fits and gives kMax, but a digit 6 is refused.
    if (value > (kMax - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<WordRange> parse_word_range(std::string_view value) {
  // Both ends are required and inclusive: "100..200" takes 100 and 200 too, while "100.." is no
  // range.
  if (const std::size_t dots = value.find(".."); dots != std::string_view::npos) {
    const std::optional<std::uint64_t> min = parse_number(value.substr(0, dots));
    const std::optional<std::uint64_t> max = parse_number(value.substr(dots + 2));
    if (!min || !max) return std::nullopt;
    return WordRange{*min, *max};
  }
  if (value.starts_with('<')) {
    const std::optional<std::uint64_t> n = parse_number(value.substr(1));
    // "<1" gives 0 to 0; "<0" is refused because n - 1 would wrap to the largest count.
    if (!n || *n == 0) return std::nullopt;
    return WordRange{0, *n - 1};
  }
  if (value.starts_with('>')) {
    const std::optional<std::uint64_t> n = parse_number(value.substr(1));
    // More words than the largest count: no range can say it, so the token stays a word.
    if (!n || *n == kMax) return std::nullopt;
    return WordRange{*n + 1, kMax};
  }
  // A bare number is a minimum: "500" means 500 words or more.
  const std::optional<std::uint64_t> n = parse_number(value);
  if (!n) return std::nullopt;
  return WordRange{*n, kMax};
}

// "7d" and "<7d" mean the same, Within; only ">" selects OlderThan. The 0 stored with Today is
// never read by updated_matches.
std::optional<UpdatedFilter> parse_updated(std::string_view value) {
  if (value == "today") return UpdatedFilter{UpdatedFilter::Kind::Today, 0};
  UpdatedFilter::Kind kind = UpdatedFilter::Kind::Within;
  if (value.starts_with('>')) {
    kind = UpdatedFilter::Kind::OlderThan;
    value.remove_prefix(1);
  } else if (value.starts_with('<')) {
    value.remove_prefix(1);
  }
  const std::optional<std::uint64_t> seconds = parse_period(value);
  if (!seconds) return std::nullopt;
  return UpdatedFilter{kind, *seconds};
}

// Reads one token outside quotes: a filter sets its member of the query and gives true.
bool read_filter(std::string_view token, VaultQuery& query) {
  // `key` and `value` are views into this string, so it must outlive them. The caller's token
  // keeps its case for use as search text.
  const std::string lowered = unicode::to_lower(token);
  const std::size_t colon = lowered.find(':');
  // Without a colon the whole token is the key and the value is empty, so "$task" alone means
  // open, while "$words" alone fails to parse and stays a word.
  const std::string_view key = std::string_view(lowered).substr(0, colon);
  const std::string_view value =
      colon == std::string::npos ? std::string_view() : std::string_view(lowered).substr(colon + 1);
  if (key == "$task" || key == "$tasks") {
    if (value.empty() || value == "open") {
      query.task = TaskFilter::Open;
    } else if (value == "done") {
      query.task = TaskFilter::Done;
    } else {
      return false;
    }
    return true;
  }
  if (key == "$words") {
    const std::optional<WordRange> range = parse_word_range(value);
    if (!range) return false;
    // A repeated filter replaces the earlier one: "$words:>100 $words:<50" keeps 0 to 49 only.
    query.words = range;
    return true;
  }
  if (key == "$updated") {
    const std::optional<UpdatedFilter> updated = parse_updated(value);
    if (!updated) return false;
    query.updated = updated;
    return true;
  }
  return false;
}

bool is_cjk_word_char(char32_t cp) {
  return (cp >= 0x3040 && cp <= 0x30FF) || (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x4E00 && cp <= 0x9FFF) ||
         (cp >= 0xAC00 && cp <= 0xD7AF) || (cp >= 0xF900 && cp <= 0xFAFF);
}


// The local calendar date of a time, as year and day of the year.
std::pair<int, int> local_date(std::int64_t ms) {
  std::int64_t seconds = ms / 1000;
  // Division truncates toward zero, so times before 1970 need rounding down: -1 ms must give
  // second -1, not 0.
  if (ms % 1000 < 0) --seconds;
  const auto t = static_cast<std::time_t>(seconds);
  std::tm local{};
  localtime_r(&t, &local);
  return {local.tm_year, local.tm_yday};
}

}  // namespace

// Words come first, then phrases with their quotes put back, so that vault_search_terms can split
// the text again: foo "a b" $task bar gives foo bar "a b" with the task filter set to Open.
VaultQuery parse_vault_query(std::string_view query) {
  VaultQuery out;
  std::vector<std::string_view> words;
  std::vector<std::string_view> phrases;
  bool inside = false;
  while (true) {
    const std::size_t quote = query.find('"');
    const std::string_view segment = query.substr(0, quote);
    if (inside) {
      // Quoted text never reaches read_filter, so a quoted "$task" is searched for literally. An
      // unclosed quote takes the rest of the query as its phrase.
      phrases.push_back(segment);
    } else {
      for (const std::string_view token : unicode::split_white_space(segment)) {
        if (!read_filter(token, out)) words.push_back(token);
      }
    }
    if (quote == std::string_view::npos) break;
    query.remove_prefix(quote + 1);
    inside = !inside;
  }
  for (const std::string_view word : words) {
    if (!out.text.empty()) out.text += ' ';
    out.text += word;
  }
  for (const std::string_view phrase : phrases) {
    if (!out.text.empty()) out.text += ' ';
    out.text += '"';
    out.text += phrase;
    out.text += '"';
  }
  return out;
}

// Exactly one unit letter must follow the digits: "2w" gives 1'209'600 seconds, and "m" counts as
// 30 days. Only lower case is accepted, which read_filter ensures.
std::optional<std::uint64_t> parse_period(std::string_view text) {
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  if (digits == 0 || text.size() != digits + 1) return std::nullopt;
  std::uint64_t unit = 0;
  switch (text.back()) {
    case 'd':
      unit = 86'400;
      break;
    case 'w':
      unit = 604'800;
      break;
    case 'm':
      unit = 2'592'000;
      break;
    default:
      return std::nullopt;
  }
  const std::optional<std::uint64_t> count = parse_number(text.substr(0, digits));
  if (!count || *count > kMax / unit) return std::nullopt;
  return *count * unit;
}

bool updated_matches(const VaultQuery& query, std::int64_t last_write_ms, std::int64_t start_ms) {
  if (!query.updated) return true;
  const UpdatedFilter& filter = *query.updated;
  if (filter.kind == UpdatedFilter::Kind::Today) return local_date(last_write_ms) == local_date(start_ms);
  // A write time after the start counts as age 0. Subtracting as unsigned gives the right distance
  // even where the signed difference would overflow.
  const std::uint64_t age_ms =
      last_write_ms >= start_ms ? 0 : static_cast<std::uint64_t>(start_ms) - static_cast<std::uint64_t>(last_write_ms);
  // Compared in milliseconds; a period too long to say in them is longer than any age.
  const bool within = filter.seconds > kMax / 1000 || age_ms <= filter.seconds * 1000;
  // The limit itself is within: at exactly 7 days, "7d" passes and ">7d" does not.
  return filter.kind == UpdatedFilter::Kind::Within ? within : !within;
}

// Counts runs of letters and digits, so "foo-bar 42" is 3 words and "don't" is 2.
std::uint64_t count_words(std::string_view text) {
  std::uint64_t count = 0;
  bool in_run = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char c = text[pos];
    if (static_cast<unsigned char>(c) < 0x80) {
      ++pos;
      const bool alnum = text::is_ascii_alnum(c);
      if (alnum && !in_run) ++count;
      in_run = alnum;
      continue;
    }
    const char32_t cp = unicode::decode_next(text, pos);
    if (is_cjk_word_char(cp)) {
      ++count;
      // Each such character is a word by itself, and ending the run here makes a letter right
      // after it start a new word.
      in_run = false;
    } else if (unicode::is_alphabetic(cp) || unicode::is_numeric(cp)) {
      if (!in_run) ++count;
      in_run = true;
    } else {
      in_run = false;
    }
  }
  return count;
}

bool word_count_matches(const VaultQuery& query, std::string_view text) {
  if (!query.words) return true;
  const std::uint64_t count = count_words(text);
  return query.words->min <= count && count <= query.words->max;
}

std::vector<std::uint64_t> issue_lines_with_status(const std::vector<Issue>& issues, TaskFilter filter) {
  std::vector<std::uint64_t> lines;
  for (const Issue& issue : issues) {
    // An issue with any status other than these three matches neither filter.
    const bool open = issue.status == IssueStatus::Todo || issue.status == IssueStatus::Doing;
    const bool done = issue.status == IssueStatus::Done;
    if (filter == TaskFilter::Open ? open : done) lines.push_back(issue.line);
  }
  return lines;
}

}  // namespace tamsel
