// Fuzzes the tag scanner (extract_tags) and the mention scanner (MentionFinder and
// mention_line_filter) with arbitrary bytes. The input's first line (at most 64 bytes) is the
// title whose mentions are looked for; the rest is the note's text.
//
// Besides crashes and sanitizer reports, it aborts when a result breaks what is promised:
// - tags are non-empty and unique; in a valid UTF-8 text they are valid UTF-8 and already
//   lower-cased, and the same tags come out when every "\n" is written "\r\n";
// - the tags of one plain line are those a literal character-by-character reading of the
//   rule gives (a '#' after no tag character, the run of tag characters after it, trailing
//   '-', '/' and '_' dropped), lower-cased and each kept once;
// - the first mention found in a line is the one a literal reading of the rule finds: marked
//   spans searched from each opening afresh, every character position tried as a start with
//   characters compared by their own lower-case mappings, word bounds, no overlap;
// - the listing keeps at most the lines asked for, in increasing order, each a line of the
//   text holding a mention, with that line's snippet; nothing is found where the quick test
//   over the whole text says nothing can be.
// The literal readings are quadratic, so they run on short lines only.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "links/mentions.h"
#include "markdown/tags.h"
#include "base/unicode.h"

namespace {

using tamsel::ByteRange;

constexpr std::size_t kTitleLimit = 64;
constexpr std::size_t kLiteralLimit = 2048;

[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "tags_mentions_fuzz: %s\n", what);
  std::abort();
}

void check(bool ok, const char* what) {
  if (!ok) fault(what);
}

// --- Tags --------------------------------------------------------------------------------

struct Char {
  char32_t cp;
  std::size_t start;
  std::size_t end;
};

std::vector<Char> decode(std::string_view text) {
  std::vector<Char> chars;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t cp = tamsel::unicode::decode_next(text, pos);
    chars.push_back({cp, start, pos});
  }
  return chars;
}

bool literal_tag_char(char32_t cp) {
  return tamsel::unicode::is_alphabetic(cp) || tamsel::unicode::is_numeric(cp) || cp == '-' || cp == '/' || cp == '_';
}

std::vector<std::string> literal_line_tags(std::string_view line) {
  const std::vector<Char> chars = decode(line);
  std::vector<std::string> tags;
  std::size_t i = 0;
  while (i < chars.size()) {
    const bool opens = chars[i].cp == '#' && (i == 0 || !literal_tag_char(chars[i - 1].cp)) &&
                       i + 1 < chars.size() && literal_tag_char(chars[i + 1].cp);
    if (!opens) {
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    while (j < chars.size() && literal_tag_char(chars[j].cp)) ++j;
    std::size_t last = j;
    while (last > i + 1 && (chars[last - 1].cp == '-' || chars[last - 1].cp == '/' || chars[last - 1].cp == '_')) --last;
    if (last > i + 1) {
      const std::string tag = tamsel::unicode::to_lower(line.substr(chars[i + 1].start, chars[last - 1].end - chars[i + 1].start));
      bool repeated = false;
      for (const std::string& t : tags) repeated = repeated || t == tag;
      if (!repeated) tags.push_back(tag);
    }
    i = j;
  }
  return tags;
}

void fuzz_tags(std::string_view text, bool valid) {
  const std::vector<std::string> tags = tamsel::extract_tags(text);
  for (std::size_t i = 0; i < tags.size(); ++i) {
    check(!tags[i].empty(), "an empty tag");
    for (std::size_t j = 0; j < i; ++j) check(tags[i] != tags[j], "a tag listed twice");
    if (valid) {
      check(tamsel::unicode::is_valid_utf8(tags[i]), "a tag is not UTF-8");
      check(tamsel::unicode::to_lower(tags[i]) == tags[i], "a tag is not lower-cased");
    }
  }

  std::string crlf;
  for (const char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  check(tamsel::extract_tags(crlf) == tags, "CRLF line ends change the tags");

  // One plain line: no front matter, no fence, nothing but the '#' rule.
  if (!valid || text.size() > kLiteralLimit || text.find('\n') != std::string_view::npos) return;
  const std::string_view lead = tamsel::unicode::trim_start(text);
  if (lead.starts_with("```") || lead.starts_with("~~~") || tamsel::unicode::trim_end(text) == "---") return;
  check(tags == literal_line_tags(text), "the tags of a line differ from the literal reading");
}

// --- Mentions ----------------------------------------------------------------------------

bool same_char(char32_t a, char32_t b) {
  if (a == b) return true;
  std::string sa;
  std::string sb;
  tamsel::unicode::append_utf8(sa, a);
  tamsel::unicode::append_utf8(sb, b);
  return tamsel::unicode::to_lower(sa) == tamsel::unicode::to_lower(sb);
}

bool is_word(char32_t cp) {
  return (cp >= '0' && cp <= '9') || (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z') || cp == '_';
}
bool is_ascii_alnum(char32_t cp) { return is_word(cp) && cp != '_'; }

// The spans a mention may not touch, each opening searched from afresh.
std::vector<ByteRange> literal_spans(std::string_view line) {
  std::vector<ByteRange> spans;
  std::size_t i = 0;
  const std::size_t n = line.size();
  while (i < n) {
    if (line.substr(i).starts_with("[[")) {
      const std::size_t close = line.find("]]", i + 2);
      if (close != std::string_view::npos) {
        spans.push_back({i, close + 2});
        i = close + 2;
        continue;
      }
    } else if (line[i] == '[') {
      std::size_t depth = 1;
      std::size_t j = i + 1;
      for (; j < n; ++j) {
        if (line[j] == '[') ++depth;
        if (line[j] == ']' && --depth == 0) break;
      }
      if (j < n && j + 1 < n && line[j + 1] == '(') {
        depth = 1;
        std::size_t k = j + 2;
        for (; k < n; ++k) {
          if (line[k] == '(') ++depth;
          if (line[k] == ')' && --depth == 0) break;
        }
        if (k < n) {
          spans.push_back({i, k + 1});
          i = k + 1;
          continue;
        }
      }
    } else if (line[i] == '`') {
      std::size_t count = 0;
      while (i + count < n && line[i + count] == '`') ++count;
      std::size_t j = i + count;
      std::size_t found = std::string_view::npos;
      while (j < n) {
        if (line[j] != '`') {
          ++j;
          continue;
        }
        std::size_t run = 0;
        while (j + run < n && line[j + run] == '`') ++run;
        if (run == count) {
          found = j;
          break;
        }
        j += run;
      }
      if (found != std::string_view::npos) {
        spans.push_back({i, found + count});
        i = found + count;
        continue;
      }
    } else if (line.substr(i).starts_with("http://") || line.substr(i).starts_with("https://")) {
      std::size_t end = i;
      for (const Char& c : decode(line.substr(i))) {
        if (tamsel::unicode::is_white_space(c.cp)) break;
        end = i + c.end;
      }
      spans.push_back({i, end});
      i = end;
      continue;
    }
    ++i;
  }
  return spans;
}

std::optional<ByteRange> literal_find(std::string_view line, std::string_view title) {
  const std::vector<Char> t = decode(title);
  const std::vector<Char> l = decode(line);
  if (t.empty()) return std::nullopt;
  const std::vector<ByteRange> spans = literal_spans(line);
  for (std::size_t s = 0; s + t.size() <= l.size(); ++s) {
    bool equal = true;
    for (std::size_t k = 0; k < t.size() && equal; ++k) equal = same_char(t[k].cp, l[s + k].cp);
    if (!equal) continue;
    const std::size_t e = s + t.size();
    if (is_ascii_alnum(t.front().cp) && s > 0 && is_word(l[s - 1].cp)) continue;
    if (is_ascii_alnum(t.back().cp) && e < l.size() && is_word(l[e].cp)) continue;
    const ByteRange range{l[s].start, l[e - 1].end};
    bool overlaps = false;
    for (const ByteRange& span : spans) overlaps = overlaps || (range.start < span.end && span.start < range.end);
    if (!overlaps) return range;
  }
  return std::nullopt;
}

// The lines as the listing numbers them: cut at '\n', trailing '\r's removed.
std::vector<std::string_view> listing_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) return lines;
    start = end + 1;
  }
}

void fuzz_mentions(std::string_view title, std::string_view text) {
  tamsel::MentionFinder finder(title);
  const std::vector<std::string_view> lines = listing_lines(text);
  for (const std::string_view line : lines) {
    const std::optional<ByteRange> found = finder.find(line);
    if (found) {
      check(found->start < found->end && found->end <= line.size(), "a mention outside its line");
    }
    if (line.size() <= kLiteralLimit) check(found == literal_find(line, title), "the mention differs from the literal reading");
  }

  constexpr std::size_t kKeep = 3;
  const bool may = finder.may_occur_in(text);
  const tamsel::MentionLines listed = tamsel::mention_line_filter(text, finder, kKeep);
  check(listed.lines.size() <= kKeep && listed.lines.size() <= listed.count, "more lines kept than asked or counted");
  check(may || listed.count == 0, "a mention where the quick test saw none");
  std::uint64_t previous = 0;
  for (std::size_t i = 0; i < listed.lines.size(); ++i) {
    const tamsel::MentionLine& line = listed.lines[i];
    check(line.line < lines.size(), "a listed line past the end");
    check(i == 0 || line.line > previous, "listed lines out of order");
    previous = line.line;
    check(finder.find(lines[line.line]).has_value(), "a listed line holds no mention");
    check(line.text == tamsel::link_snippet(lines[line.line]), "a listed line's snippet differs");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const bool valid = tamsel::unicode::is_valid_utf8(input);
  fuzz_tags(input, valid);

  // Notes reach the mention scanner as valid UTF-8 only; the title is a note's name.
  const std::string text = valid ? std::string(input) : tamsel::unicode::repair_utf8(input);
  const std::size_t newline = text.find('\n');
  const std::string_view all(text);
  std::string_view title = all.substr(0, newline);
  if (title.size() > kTitleLimit) return 0;
  fuzz_mentions(title, newline == std::string_view::npos ? std::string_view{} : all.substr(newline + 1));
  return 0;
}
