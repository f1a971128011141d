#include "search/vault_search.h"

#include <algorithm>
#include <array>
#include <numeric>

#include "tasks/issues.h"
#include "platform/fs.h"
#include "records/orderings.h"
#include "base/text.h"
#include "markdown/tags.h"
#include "base/unicode.h"
#include "search/note_texts.h"
#include "search/vault_search_support.h"
#include "vault_store/note_scan.h"
#include "vault_store/paths.h"

namespace tamsel {

namespace {

namespace fs = std::filesystem;
namespace ss = search_support;
constexpr std::size_t npos = std::string_view::npos;

constexpr std::size_t kWindowChars = 160;
// The window begins this many characters before the first match, or up to kLeadMax
// characters before it when that lets it begin just after a white space.
constexpr std::size_t kLead = 36;
constexpr std::size_t kLeadMax = 48;
constexpr std::string_view kEllipsis = "\u2026";

using Range = std::pair<std::uint64_t, std::uint64_t>;

// Where the lines after the front matter begin: a byte offset and a line number; none when
// the front matter takes the whole text.
struct Body {
  bool exists = true;
  std::size_t offset = 0;
  std::uint64_t line = 0;
};

Body body_of(std::string_view text) {
  std::size_t end = text.find('\n');
  if (unicode::trim_end(text.substr(0, end)) != "---" || end == npos) return {};
  std::uint64_t line = 1;
  for (std::size_t start = end + 1;; start = end + 1, ++line) {
    end = text.find('\n', start);
    if (unicode::trim_end(text.substr(start, end == npos ? npos : end - start)) == "---") {
      if (end == npos) return {false, text.size(), line + 1};
      return {true, end + 1, line + 1};
    }
    if (end == npos) return {};
  }
}

std::size_t line_end(std::string_view text, std::size_t from) {
  const std::size_t end = text.find('\n', from);
  return end == npos ? text.size() : end;
}

// The query as the walk applies it to every note.
class NoteSearch {
 public:
  NoteSearch(const VaultQuery& query, std::int64_t start_ms, std::string_view tag, std::vector<std::string> terms)
      : query_(query), start_ms_(start_ms), tag_(tag), terms_(std::move(terms)) {
    for (std::size_t i = 0; i < terms_.size(); ++i) {
      plain_.push_back(ss::is_plain_term(terms_[i]));
      cores_.push_back(plain_.back() ? std::string() : ss::plain_core(terms_[i]));
      // A line holds no "\n", so a term with one can only match the whole text.
      if (terms_[i].find('\n') == npos) line_terms_.push_back(i);
    }
  }

  // Drops, before reading, the notes whose last write fails the $updated test.
  // With an "updated:" filter, the test a note passes before it is read: its modification
  // time; without one, none.
  vault_store::NoteAdmit updated_admit() const {
    if (!query_.updated) return {};
    return [this](const vault_store::NoteFile& note) {
      const Result<platform::FileStatus> status = platform::status(note.path, platform::Follow::yes);
      return status && status->exists && updated_matches(query_, status->mtime_ms, start_ms_);
    };
  }

  // A note that passed every test, with what making its lines needs.
  struct Found {
    std::string_view text;
    std::string folded;  // the folded text (empty when there are no terms: `text` is scanned)
    std::string title;
    bool title_match = false;
    std::uint64_t count = 0;         // matching lines
    std::vector<std::size_t> shown;  // where the first 30 matching lines begin
    std::string_view scanned() const { return folded.empty() ? text : std::string_view(folded); }
  };

  std::optional<Found> examine(const vault_store::NoteText& note) const {
    Found found;
    found.text = note.readable && note.valid_utf8 ? note.text : std::string_view();
    found.title = ss::hit_title(note.file.rel);

    // The terms first: finding them is cheaper than the tag, length and task tests.
    if (!terms_.empty()) {
      const std::string folded_title = fold_text(found.title);
      std::vector<bool> in_title(terms_.size());
      for (std::size_t i = 0; i < terms_.size(); ++i) {
        in_title[i] = folded_title.find(terms_[i]) != npos;
        found.title_match = found.title_match || in_title[i];
      }
      // With A-Z lower-cased alone, plain terms are found in the same places as in the
      // folded text, and a term whose plain core is missing is missing from it; only when
      // that does not settle every term is the text folded fully.
      const bool ascii_usable = !ss::has_ascii_producing_char(found.text, false);
      if (ascii_usable) text::ascii_lower_into(found.folded, found.text);
      bool fold_fully = !ascii_usable;
      for (std::size_t i = 0; i < terms_.size() && ascii_usable; ++i) {
        const std::string_view probe = plain_[i] ? std::string_view(terms_[i]) : std::string_view(cores_[i]);
        if (!in_title[i] && !probe.empty() && ss::find_bytes(found.folded, probe) == npos) return std::nullopt;
        fold_fully = fold_fully || !plain_[i];
      }
      if (fold_fully) {
        ss::fold_text_into(found.folded, found.text);
        for (std::size_t i = 0; i < terms_.size(); ++i) {
          if (!in_title[i] && ss::find_bytes(found.folded, terms_[i]) == npos) return std::nullopt;
        }
      }
      // A text of no characters folds to nothing: scanned() is then the (empty) text.
    }
    if (!tag_.empty()) {
      const std::vector<std::string> tags = extract_tags(found.text);
      if (std::ranges::find(tags, tag_) == tags.end()) return std::nullopt;
    }
    if (!word_count_matches(query_, found.text)) return std::nullopt;

    std::vector<std::uint64_t> task_lines;
    if (query_.task) {
      task_lines = issue_lines_with_status(parse_issues(note.file.rel, found.text), *query_.task);
      if (task_lines.empty()) return std::nullopt;
    }

    const Body body = body_of(found.scanned());
    if (body.exists) {
      if (query_.task) {
        count_task_lines(found, body, task_lines);
      } else if (!terms_.empty()) {
        count_lines(found, body);
      }
    }
    return found;
  }

  VaultSearchNote build(const vault_store::NoteFile& file, Found& found) const {
    VaultSearchNote note;
    note.rel = file.rel;
    note.title = std::move(found.title);
    note.titleMatch = found.title_match;
    note.more = found.count - found.shown.size();
    const std::string_view scanned = found.scanned();
    // Line numbers by counting "\n" up to each shown line; the original line by walking the
    // text's lines alongside (a folded line may differ from it in bytes, not in characters).
    std::size_t counted_to = 0;
    std::uint64_t number = 0;
    std::size_t original = 0;
    std::uint64_t original_line = 0;
    for (const std::size_t start : found.shown) {
      number += static_cast<std::uint64_t>(std::count(scanned.begin() + static_cast<std::ptrdiff_t>(counted_to),
                                                      scanned.begin() + static_cast<std::ptrdiff_t>(start), '\n'));
      counted_to = start;
      for (; original_line < number; ++original_line) original = line_end(found.text, original) + 1;
      const std::string_view folded_line = scanned.substr(start, line_end(scanned, start) - start);
      const std::string_view line = found.text.substr(original, line_end(found.text, original) - original);
      note.lines.push_back(make_line(number, line, line_ranges(folded_line)));
    }
    return note;
  }

 private:
  static bool showing(const Found& found) { return found.shown.size() < kVaultSearchMaxLines; }
  static void note_line(Found& found, std::size_t start) {
    ++found.count;
    if (showing(found)) found.shown.push_back(start);
  }

  // Every body line that holds a term. Each term's next occurrence is found once and kept
  // until the scan passes it, so the text is read about once per term, whatever the number
  // of lines.
  void count_lines(Found& found, const Body& body) const {
    const std::string_view text = found.scanned();
    std::array<std::size_t, 8> small{};
    std::vector<std::size_t> large;
    std::size_t* next = small.data();
    if (line_terms_.size() > small.size()) {
      large.assign(line_terms_.size(), 0);
      next = large.data();
    }
    for (std::size_t i = 0; i < line_terms_.size(); ++i)
      next[i] = ss::find_bytes(text, terms_[line_terms_[i]], body.offset);
    std::size_t cursor = body.offset;
    while (cursor < text.size()) {
      std::size_t first = npos;
      for (std::size_t i = 0; i < line_terms_.size(); ++i) {
        if (next[i] < cursor) next[i] = ss::find_bytes(text, terms_[line_terms_[i]], cursor);
        first = std::min(first, next[i]);
      }
      if (first == npos) break;
      if (showing(found)) {
        const std::size_t newline = first == cursor ? npos : text.rfind('\n', first - 1);
        note_line(found, newline == npos || newline < cursor ? cursor : newline + 1);
      } else {
        ++found.count;  // only counted: where the line begins does not matter
      }
      cursor = line_end(text, first) + 1;
    }
  }

  // The task lines after the front matter that hold a term (all of them without terms).
  void count_task_lines(Found& found, const Body& body, std::vector<std::uint64_t>& lines) const {
    const std::string_view text = found.scanned();
    std::ranges::sort(lines);
    std::size_t start = body.offset;
    std::uint64_t number = body.line;
    for (const std::uint64_t wanted : lines) {
      if (wanted < number) continue;
      while (number < wanted && start <= text.size()) {
        start = line_end(text, start) + 1;
        ++number;
      }
      if (start > text.size()) break;
      const std::size_t end = line_end(text, start);
      const bool matches = terms_.empty() || std::ranges::any_of(line_terms_, [&](std::size_t i) {
                             return ss::find_bytes(text, terms_[i], start, end) != npos;
                           });
      if (matches) note_line(found, start);
    }
  }

  // The merged match ranges of one folded line, in characters.
  std::vector<Range> line_ranges(std::string_view line) const {
    std::vector<std::uint32_t> char_at;  // byte offset of a character (or the end) -> its index
    if (!unicode::is_ascii(line)) {
      char_at.resize(line.size() + 1);
      std::uint32_t chars = 0;
      for (std::size_t i = 0; i < line.size(); ++i) {
        if (!ss::is_trail_byte(line[i])) char_at[i] = chars++;
      }
      char_at[line.size()] = chars;
    }
    const auto index = [&](std::size_t byte) -> std::uint64_t { return char_at.empty() ? byte : char_at[byte]; };
    std::vector<Range> ranges;
    for (const std::size_t i : line_terms_) {
      const std::string& term = terms_[i];
      for (std::size_t at = ss::find_bytes(line, term); at != npos; at = ss::find_bytes(line, term, at + term.size())) {
        ranges.emplace_back(index(at), index(at + term.size()));
      }
    }
    std::ranges::sort(ranges, records::pair_less);
    std::vector<Range> merged;
    for (const Range& range : ranges) {
      if (!merged.empty() && merged.back().second >= range.first) {
        merged.back().second = std::max(merged.back().second, range.second);
      } else {
        merged.push_back(range);
      }
    }
    return merged;
  }

  static VaultSearchLine make_line(std::uint64_t number, std::string_view line, const std::vector<Range>& ranges);

  const VaultQuery& query_;
  std::int64_t start_ms_;
  std::string_view tag_;
  std::vector<std::string> terms_;
  std::vector<std::size_t> line_terms_;
  std::vector<bool> plain_;         // per term: ASCII and caseless characters only
  std::vector<std::string> cores_;  // per term that is not plain: its plain core
};

// The window of a line around its first match, cut into pieces with the matches marked.
VaultSearchLine NoteSearch::make_line(std::uint64_t number, std::string_view line, const std::vector<Range>& ranges) {
  while (line.ends_with('\r')) line.remove_suffix(1);
  std::vector<std::size_t> starts;  // byte offset of each character, for non-ASCII lines
  if (!unicode::is_ascii(line)) {
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (!ss::is_trail_byte(line[i])) starts.push_back(i);
    }
    starts.push_back(line.size());
  }
  const std::size_t n = starts.empty() ? line.size() : starts.size() - 1;
  const auto byte_at = [&](std::uint64_t index) -> std::size_t {
    const std::size_t i = static_cast<std::size_t>(std::min<std::uint64_t>(index, n));
    return starts.empty() ? i : starts[i];
  };
  const auto white_before = [&](std::size_t index) {
    std::size_t pos = byte_at(index - 1);
    return unicode::is_white_space(unicode::decode_next(line, pos));
  };

  const std::size_t first = ranges.empty() ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(ranges[0].first, n));
  std::size_t start = 0;
  if (n > kWindowChars && first > kLead) {
    // Try first - 36, first - 37, ..., first - 48; reaching 0 on the way gives 0.
    start = first - std::min(first, kLeadMax);
    for (std::size_t at = first - kLead;; --at) {
      if (at == 0 || white_before(at)) {
        start = at;
        break;
      }
      if (first - at == kLeadMax) break;
    }
  }
  const std::size_t end = std::min(start + kWindowChars, n);

  VaultSearchLine out;
  out.line = number;
  const auto piece = [&](std::size_t from, std::size_t to, bool hit) {
    out.parts.push_back({std::string(line.substr(byte_at(from), byte_at(to) - byte_at(from))), hit});
  };
  std::size_t pos = start;
  for (const Range& range : ranges) {
    const std::size_t from = static_cast<std::size_t>(std::max<std::uint64_t>(range.first, start));
    const std::size_t to = static_cast<std::size_t>(std::min<std::uint64_t>(range.second, end));
    if (from >= to) continue;
    if (pos < from) piece(pos, from, false);
    piece(from, to, true);
    pos = to;
  }
  if (pos < end) piece(pos, end, false);
  if (!out.parts.empty()) {
    LinePart& head = out.parts.front();
    head.text = std::string(unicode::trim_start(head.text));
    if (start > 0) head.text.insert(0, kEllipsis);
    if (end < n) out.parts.back().text += kEllipsis;
    std::erase_if(out.parts, [](const LinePart& part) { return part.text.empty(); });
  }
  out.reveal = reveal_text(line);
  return out;
}

// Orders found notes as vault_note_less does, and equal ones by walk order, so that keeping
// the best 200 gives exactly the head of the stable sort.
struct NoteKey {
  bool title_match = false;
  std::uint64_t count = 0;
  records::LowerKey title;
  vault_store::WalkOrder order;
};

bool note_key_less(const NoteKey& a, const NoteKey& b) {
  if (records::vault_note_less(a.title_match, a.count, a.title, b.title_match, b.count, b.title)) return true;
  if (records::vault_note_less(b.title_match, b.count, b.title, a.title_match, a.count, a.title)) return false;
  return a.order < b.order;
}

// Title matches first, then more lines first: what note_key_less decides before the title.
std::uint64_t note_key_coarse(const NoteKey& key) {
  constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;
  return (key.title_match ? 0 : kHalf) + (kHalf - 1 - std::min(key.count, kHalf - 1));
}

// The link at `open` (a "["): the offsets of its "]" and of the ")" that ends it.
std::optional<std::pair<std::size_t, std::size_t>> link_at(std::string_view text, std::size_t open) {
  const std::size_t close = text.find(']', open + 1);
  if (close == npos || close + 2 >= text.size() || text[close + 1] != '(') return std::nullopt;
  const std::size_t end = text.find(')', close + 2);
  if (end == npos) return std::nullopt;
  return std::pair{close, end};
}

bool is_emphasis(char c) { return c == '*' || c == '`' || c == '~'; }

}  // namespace

std::u32string fold_chars(std::string_view text) {
  std::u32string out;
  std::size_t pos = 0;
  while (pos < text.size()) out.push_back(ss::fold_char(unicode::decode_next(text, pos)));
  return out;
}

std::string fold_text(std::string_view text) {
  std::string out;
  ss::fold_text_into(out, text);
  return out;
}

std::string strip_line_markers(std::string_view line) {
  static constexpr std::array<std::string_view, 10> kPrefixes = {"- [ ] ", "- [x] ", "- [X] ", "- [/] ", "- [-] ",
                                                                 "* [ ] ", "- ",     "* ",     "+ ",     "> "};
  std::string_view text = unicode::trim(line);
  while (true) {
    const std::string_view before = text;
    for (const std::string_view prefix : kPrefixes) {
      if (text.starts_with(prefix)) {
        text.remove_prefix(prefix.size());
        text = unicode::trim_start(text);
      }
    }
    const std::size_t dot = text.find(". ");
    if (dot != npos && dot > 0 &&
        std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(dot),
                    [](char c) { return c >= '0' && c <= '9'; })) {
      text.remove_prefix(dot + 2);
    }
    while (text.starts_with('#')) text.remove_prefix(1);
    text = unicode::trim_start(text);
    if (text == before) break;
  }
  return std::string(text);
}

std::string reveal_text(std::string_view line) {
  const std::string stripped = strip_line_markers(line);
  const std::string_view text = stripped;
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '!' && i + 1 < text.size() && text[i + 1] == '[') {
      if (const auto link = link_at(text, i + 1)) {
        i = link->second + 1;
        continue;
      }
    } else if (c == '[') {
      if (const auto link = link_at(text, i)) {
        for (const char t : text.substr(i + 1, link->first - i - 1)) {
          if (!is_emphasis(t)) out.push_back(t);
        }
        i = link->second + 1;
        continue;
      }
    }
    if (!is_emphasis(c)) out.push_back(c);
    ++i;
  }
  return std::string(unicode::trim(out));
}

std::vector<std::string> vault_search_terms(std::string_view text) {
  std::vector<std::string> terms;
  const auto add = [&](std::string_view term) {
    std::string folded = fold_text(term);
    if (folded.empty() || std::ranges::find(terms, folded) != terms.end()) return;
    terms.push_back(std::move(folded));
  };
  bool inside = false;
  while (true) {
    const std::size_t quote = text.find('"');
    const std::string_view segment = text.substr(0, quote);
    if (inside) {
      add(unicode::trim(segment));
    } else {
      for (const std::string_view word : unicode::split_white_space(segment)) add(word);
    }
    if (quote == npos) break;
    text.remove_prefix(quote + 1);
    inside = !inside;
  }
  return terms;
}

Result<void> vault_search_walk(const fs::path& root, const fs::path& folder, const VaultQuery& query,
                               std::int64_t start_ms, std::string_view tag, const std::vector<std::string>& terms,
                               std::vector<VaultSearchNote>& notes) {
  Result<std::string> folder_rel = vault_store::rel_of_path(root, folder);
  if (!folder_rel) return fail(folder_rel.error());
  const NoteSearch search(query, start_ms, tag, terms);
  std::vector<VaultSearchNote> found = vault_store::scan_walk<VaultSearchNote>(
      vault_store::ScanFrom::folder_of(folder, *folder_rel),
      [&](const vault_store::NoteText& note) -> std::optional<VaultSearchNote> {
        std::optional<NoteSearch::Found> match = search.examine(note);
        if (!match) return std::nullopt;
        return search.build(note.file, *match);
      },
      search.updated_admit());
  notes.insert(notes.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
  return {};
}

Result<VaultSearchResult> run_vault_search(const fs::path& root, std::string_view query,
                                           std::optional<std::string_view> folder,
                                           std::optional<std::string_view> tag, const platform::Clock& clock) {
  NoteTexts none(0);
  return run_vault_search(root, query, folder, tag, clock, none);
}

Result<VaultSearchResult> run_vault_search(const fs::path& root, std::string_view query_text,
                                           std::optional<std::string_view> folder_arg,
                                           std::optional<std::string_view> tag_arg, const platform::Clock& clock,
                                           NoteTexts& texts) {
  const VaultQuery query = parse_vault_query(query_text);
  std::vector<std::string> terms = vault_search_terms(query.text);

  std::string_view tag_text = tag_arg.value_or("");
  while (tag_text.starts_with('#')) tag_text.remove_prefix(1);
  const std::string tag = unicode::to_lower(tag_text);

  std::string_view folder = folder_arg.value_or("");
  while (folder.starts_with('/')) folder.remove_prefix(1);
  while (folder.ends_with('/')) folder.remove_suffix(1);

  if (terms.empty() && tag.empty() && folder.empty() && !query.words && !query.updated && !query.task) {
    return VaultSearchResult{};
  }
  Result<fs::path> start = folder.empty() ? root / "notes" : vault_store::resolve_rel(root, folder);
  if (!start) return fail(start.error());
  Result<std::string> start_rel = vault_store::rel_of_path(root, *start);
  if (!start_rel) return fail(start_rel.error());
  const std::int64_t start_ms = clock.now_ms();

  const NoteSearch search(query, start_ms, tag, std::move(terms));
  search_support::BestOf<NoteKey, VaultSearchNote, decltype(&note_key_less), decltype(&note_key_coarse)> best(
      kVaultSearchMaxNotes, &note_key_less, &note_key_coarse);
  const std::vector<std::uint64_t> counts = scan_kept<std::uint64_t>(
      texts, vault_store::ScanFrom::folder_of(*start, *start_rel), folder.empty(),
      [&](const vault_store::NoteText& note) -> std::optional<std::uint64_t> {
        std::optional<NoteSearch::Found> found = search.examine(note);
        if (!found) return std::nullopt;
        NoteKey key{found->title_match, found->count, records::LowerKey(found->title), *note.order};
        if (best.admits(key)) best.offer(std::move(key), search.build(note.file, *found));
        return found->count;
      },
      search.updated_admit());

  VaultSearchResult result;
  result.totalNotes = counts.size();
  result.totalLines = std::accumulate(counts.begin(), counts.end(), std::uint64_t{0});
  result.notes = best.take_sorted();
  return result;
}

Result<VaultSearchResult> run_vault_search(const fs::path& root, std::string_view query,
                                           std::optional<std::string_view> folder,
                                           std::optional<std::string_view> tag) {
  const platform::SystemClock clock;
  return run_vault_search(root, query, folder, tag, clock);
}

}  // namespace tamsel
