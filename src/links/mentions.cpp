#include "links/mentions.h"

#include <algorithm>

#include "records/orderings.h"
#include "base/text.h"
#include "base/unicode.h"
#include "vault_store/note_scan.h"
#include "vault_store/notes.h"

namespace tamsel {

namespace {

constexpr std::size_t npos = std::string_view::npos;
constexpr std::size_t kShownLines = 5;

// Keys of characters whose lower-case mapping is several characters (only U+0130 has one):
// beyond every code point, so such a character equals only itself.
constexpr char32_t kSeveralCharsKey = 0x110000;

bool is_word_byte(unsigned char c) { return text::is_ascii_alnum(static_cast<char>(c)) || c == '_'; }
// The key of an ASCII byte: the byte lower-cased.
char32_t ascii_key(unsigned char c) { return static_cast<unsigned char>(text::ascii_lower(static_cast<char>(c))); }

// For each opening byte, the later closing byte that balances it (nesting counted), found
// for the whole text in one pass. The pass runs from the end, so an opening that nothing
// closes (a line of a million "[") costs no room at all.
class Balance {
 public:
  Balance(std::string_view text, char open, char close) {
    std::vector<std::size_t> closers;  // closing bytes not balanced yet, the nearest last
    for (std::size_t i = text.size(); i-- > 0;) {
      if (text[i] == close) {
        closers.push_back(i);
      } else if (text[i] == open && !closers.empty()) {
        pairs_.emplace_back(i, closers.back());
        closers.pop_back();
      }
    }
    std::reverse(pairs_.begin(), pairs_.end());  // by opening, first to last
  }
  // Where the opening at `open` is balanced, or npos.
  std::size_t close_of(std::size_t open) const {
    const auto found = std::lower_bound(pairs_.begin(), pairs_.end(), open,
                                        [](const std::pair<std::size_t, std::size_t>& p, std::size_t at) {
                                          return p.first < at;
                                        });
    if (found == pairs_.end() || found->first != open) return npos;
    return found->second;
  }

 private:
  std::vector<std::pair<std::size_t, std::size_t>> pairs_;  // (opening, closing), by opening
};

// The runs of backticks of a text and, for every backtick, where the next run of as many
// backticks as follow it in its own run begins (the run that closes a code span opened
// there), found for the whole text at once.
class BacktickRuns {
 public:
  explicit BacktickRuns(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
      if (text[i] != '`') {
        ++i;
        continue;
      }
      const std::size_t start = i;
      while (i < text.size() && text[i] == '`') ++i;
      starts_.push_back(start);
      lengths_.push_back(i - start);
      offsets_.push_back(closers_.size());
      closers_.resize(closers_.size() + (i - start), npos);
    }
    // From the last run to the first, with the nearest later run of each length at hand.
    std::unordered_map<std::size_t, std::size_t> nearest;
    for (std::size_t r = starts_.size(); r-- > 0;) {
      for (std::size_t offset = 0; offset < lengths_[r]; ++offset) {
        const auto found = nearest.find(lengths_[r] - offset);
        if (found != nearest.end()) closers_[offsets_[r] + offset] = found->second;
      }
      nearest[lengths_[r]] = starts_[r];
    }
  }
  // For the backtick at `pos`: how many backticks stand from it to the end of its run.
  std::size_t count_from(std::size_t pos) const { return starts_[run_of(pos)] + lengths_[run_of(pos)] - pos; }
  // Where the closing run of that many backticks begins, or npos.
  std::size_t closer_of(std::size_t pos) const {
    const std::size_t r = run_of(pos);
    return closers_[offsets_[r] + (pos - starts_[r])];
  }

 private:
  std::size_t run_of(std::size_t pos) const {
    return static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), pos) - starts_.begin()) - 1;
  }
  std::vector<std::size_t> starts_;
  std::vector<std::size_t> lengths_;
  std::vector<std::size_t> offsets_;  // where each run's backticks begin in closers_
  std::vector<std::size_t> closers_;
};

// The spans of a line that cannot hold a mention, in order and apart: wiki links, Markdown
// links and images, code spans and web addresses. The tables that balance brackets and
// backticks are made only when the line needs them.
std::vector<ByteRange> unmentionable_spans(std::string_view line) {
  std::vector<ByteRange> spans;
  std::optional<Balance> brackets;
  std::optional<Balance> parens;
  std::optional<BacktickRuns> backticks;
  // The next "]]" at or after the last search's start; openings that find none all share it.
  std::size_t wiki_close = 0;
  bool wiki_close_known = false;

  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == '[' && i + 1 < line.size() && line[i + 1] == '[') {
      if (!wiki_close_known || (wiki_close != npos && wiki_close < i + 2)) {
        wiki_close = line.find("]]", i + 2);
        wiki_close_known = true;
      }
      if (wiki_close != npos) {
        spans.push_back({i, wiki_close + 2});
        i = wiki_close + 2;
        continue;
      }
    } else if (c == '[') {
      if (!brackets) brackets.emplace(line, '[', ']');
      const std::size_t close = brackets->close_of(i);
      if (close != npos && close + 1 < line.size() && line[close + 1] == '(') {
        if (!parens) parens.emplace(line, '(', ')');
        const std::size_t end = parens->close_of(close + 1);
        if (end != npos) {
          spans.push_back({i, end + 1});
          i = end + 1;
          continue;
        }
      }
    } else if (c == '`') {
      if (!backticks) backticks.emplace(line);
      const std::size_t closer = backticks->closer_of(i);
      if (closer != npos) {
        const std::size_t end = closer + backticks->count_from(i);
        spans.push_back({i, end});
        i = end;
        continue;
      }
    } else if (c == 'h' && (line.substr(i).starts_with("http://") || line.substr(i).starts_with("https://"))) {
      std::size_t end = i;
      while (end < line.size()) {
        std::size_t next = end;
        if (unicode::is_white_space(unicode::decode_next(line, next))) break;
        end = next;
      }
      spans.push_back({i, end});
      i = end;
      continue;
    }
    ++i;
  }
  return spans;
}

// Calls fn(index, line) for each line the listing searches, until fn returns true. Lines are
// cut at '\n' with every trailing '\r' removed and counted from 0 over the whole text; front
// matter and fences, and the lines that open and close them, are left out.
template <class Fn>
void for_each_searched_line(std::string_view text, Fn fn) {
  bool front_matter = unicode::trim_end(text.substr(0, text.find('\n'))) == "---";
  bool fence = false;
  std::size_t start = 0;
  for (std::uint64_t index = 0;; ++index) {
    const std::size_t end = text.find('\n', start);
    const bool last = end == npos;
    std::string_view line = text.substr(start, (last ? text.size() : end) - start);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (front_matter) {
      if (index > 0) {
        const std::string_view trimmed = unicode::trim_end(line);
        if (trimmed == "---" || trimmed == "...") front_matter = false;
      }
    } else {
      const std::string_view lead = unicode::trim_start(line);
      if (lead.starts_with("```") || lead.starts_with("~~~")) {
        fence = !fence;
      } else if (!fence && fn(index, line)) {
        return;
      }
    }
    if (last) return;
    start = end + 1;
  }
}

}  // namespace

// --- Finding a mention -------------------------------------------------------------------

MentionFinder::MentionFinder(std::string_view title) {
  for (std::size_t pos = 0; pos < title.size();) keys_.push_back(key_of(unicode::decode_next(title, pos)));
  if (!title.empty()) {
    bound_start_ = text::is_ascii_alnum(title.front());
    bound_end_ = text::is_ascii_alnum(title.back());
  }
  // Outside a partial match only a byte whose character may equal the title's first one
  // needs a look: an ASCII byte of the same lower case, or any non-ASCII byte.
  for (unsigned byte = 0; byte < 256; ++byte) {
    may_begin_[byte] = byte >= 0x80 || (!keys_.empty() && ascii_key(static_cast<unsigned char>(byte)) == keys_[0]);
  }
  starts_.assign(keys_.size(), 0);
  // The string search's fallback table: for each prefix, its longest proper prefix that is
  // also its suffix.
  fallback_.assign(keys_.size(), 0);
  for (std::size_t i = 1, border = 0; i < keys_.size(); ++i) {
    while (border > 0 && keys_[i] != keys_[border]) border = fallback_[border - 1];
    if (keys_[i] == keys_[border]) ++border;
    fallback_[i] = border;
  }
}

char32_t MentionFinder::key_of(char32_t cp) {
  if (cp < 0x80) return ascii_key(static_cast<unsigned char>(cp));
  const auto known = lowered_.find(cp);
  if (known != lowered_.end()) return known->second;
  std::string one;
  unicode::append_utf8(one, cp);
  const std::string lower = unicode::to_lower(one);
  std::size_t pos = 0;
  const char32_t first = lower.empty() ? cp : unicode::decode_next(lower, pos);
  const char32_t key = pos == lower.size() ? first : kSeveralCharsKey + cp;
  lowered_.emplace(cp, key);
  return key;
}

// Calls on_match(range) for each place, from left to right, where the title's characters
// equal the text's and the word bounds hold; stops when it returns true, and says so.
template <class OnMatch>
bool MentionFinder::for_each_match(std::string_view text, OnMatch on_match) {
  const std::size_t m = keys_.size();
  if (m == 0) return false;
  std::size_t slot = 0;  // where the next character's start goes; then the oldest kept
  std::size_t matched = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    if (matched == 0) {
      while (pos < text.size() && !may_begin_[static_cast<unsigned char>(text[pos])]) ++pos;
      if (pos == text.size()) break;
    }
    const std::size_t start = pos;
    const auto byte = static_cast<unsigned char>(text[pos]);
    char32_t key = 0;
    if (byte < 0x80) {
      key = ascii_key(byte);
      ++pos;
    } else {
      key = key_of(unicode::decode_next(text, pos));
    }
    starts_[slot] = start;
    slot = slot + 1 == m ? 0 : slot + 1;
    while (matched > 0 && keys_[matched] != key) matched = fallback_[matched - 1];
    if (keys_[matched] == key) ++matched;
    if (matched < m) continue;
    // The m characters of the match are the last m searched: no byte is skipped inside one.
    matched = fallback_[m - 1];
    const ByteRange range{starts_[slot], pos};
    if (bound_start_ && range.start > 0 && is_word_byte(static_cast<unsigned char>(text[range.start - 1]))) continue;
    if (bound_end_ && range.end < text.size() && is_word_byte(static_cast<unsigned char>(text[range.end]))) continue;
    if (on_match(range)) return true;
  }
  return false;
}

std::optional<ByteRange> MentionFinder::find(std::string_view line) {
  std::optional<ByteRange> found;
  std::optional<std::vector<ByteRange>> spans;  // made at the first candidate
  std::size_t next = 0;                         // the first span that does not end before it
  for_each_match(line, [&](ByteRange range) {
    if (!spans) spans = unmentionable_spans(line);
    while (next < spans->size() && (*spans)[next].end <= range.start) ++next;
    if (next < spans->size() && (*spans)[next].start < range.end) return false;
    found = range;
    return true;
  });
  return found;
}

bool MentionFinder::may_occur_in(std::string_view text) {
  return for_each_match(text, [](ByteRange) { return true; });
}

std::optional<ByteRange> find_mention(std::string_view line, std::string_view title) {
  MentionFinder finder(title);
  return finder.find(line);
}

// --- Listing -----------------------------------------------------------------------------

MentionLines mention_line_filter(std::string_view text, MentionFinder& finder, std::size_t keep) {
  MentionLines found;
  // Most notes never name the title at all: one search over the whole text settles them.
  if (!finder.may_occur_in(text)) return found;
  for_each_searched_line(text, [&](std::uint64_t index, std::string_view line) {
    if (!finder.find(line)) return false;
    if (found.lines.size() < keep) found.lines.push_back(MentionLine{index, link_snippet(line)});
    ++found.count;
    return false;
  });
  return found;
}

Result<std::vector<UnlinkedMention>> find_unlinked_mentions(const std::filesystem::path& root, std::string_view rel) {
  const std::string_view title = note_link_name(rel);
  if (unicode::char_count(title) < 2) return std::vector<UnlinkedMention>{};
  const std::string own_key = note_key_of(rel);
  const MentionFinder prototype(title);

  std::vector<UnlinkedMention> mentions = vault_store::scan_notes<UnlinkedMention>(
      root, [&](const vault_store::NoteText& note) -> std::optional<UnlinkedMention> {
        if (!note.valid_utf8 || lowers_to_key(strip_md_suffix(note.file.rel), own_key)) return std::nullopt;
        MentionFinder finder = prototype;  // each note its own: finders remember as they go
        MentionLines found = mention_line_filter(note.text, finder, kShownLines);
        if (found.count == 0) return std::nullopt;
        return UnlinkedMention{note.file.rel, std::string(note_link_name(note.file.rel)), std::move(found.lines),
                               found.count};
      });
  records::stable_sort_ci(mentions, [](const UnlinkedMention& m) -> const std::string& { return m.title; });
  return mentions;
}

// --- Linking -----------------------------------------------------------------------------

Result<void> convert_mention_to_link(const std::filesystem::path& root, std::string_view rel, std::uint64_t line,
                                     std::string_view text, std::string_view target_rel, std::string_view href,
                                     const platform::Clock& clock) {
  if (unicode::trim(href).empty() || href.find_first_of("\r\n") != npos) {
    return std::unexpected(AppError::invalid_input("invalid link target"));
  }
  return vault_store::vault_edit_note(
      root, rel,
      [&](std::string_view content) -> Result<std::optional<std::string>> {
        const auto changed = [] {
          return std::unexpected(AppError::invalid_input("the mention has changed since it was listed"));
        };

        // The line must still be one the listing searches, showing the same snippet.
        bool same = false;
        for_each_searched_line(content, [&](std::uint64_t index, std::string_view searched) {
          if (index < line) return false;
          same = index == line && link_snippet(searched) == text;
          return true;
        });
        if (!same) return changed();

        // The line as the file holds it, a '\r' before its '\n' included.
        std::size_t start = 0;
        for (std::uint64_t index = 0; index < line; ++index) start = content.find('\n', start) + 1;
        const std::size_t end = std::min(content.find('\n', start), content.size());
        const std::string_view whole = content.substr(start, end - start);
        const std::optional<ByteRange> mention = find_mention(whole, note_link_name(target_rel));
        if (!mention) return changed();

        std::string linked;
        linked.reserve(content.size() + href.size() + 4);
        linked.append(content.substr(0, start + mention->start));
        linked += '[';
        linked.append(whole.substr(mention->start, mention->end - mention->start));
        linked += "](";
        linked.append(href);
        linked += ')';
        linked.append(content.substr(start + mention->end));
        return linked;
      },
      vault_store::WriteOrigin{}, clock);
}

}  // namespace tamsel
