#include "links/backlinks.h"

#include <cstring>

#include "records/orderings.h"
#include "base/text.h"
#include "base/unicode.h"
#include "vault_store/note_scan.h"

namespace tamsel {

namespace {

constexpr std::size_t kSnippetChars = 1000;


// The text up to its first white-space character.
std::string_view first_word(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Link destinations are mostly ASCII, told apart without decoding.
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
      if (byte == ' ' || (byte >= 0x09 && byte <= 0x0D)) return text.substr(0, pos);
      ++pos;
      continue;
    }
    const std::size_t start = pos;
    if (unicode::is_white_space(unicode::decode_next(text, pos))) return text.substr(0, start);
  }
  return text;
}

bool is_angle(char c) { return c == '<' || c == '>'; }

// "https:", "mailto:", "tamsel:", "C:": an ASCII letter, then letters, digits, '+', '.' or
// '-', then the first ':' of the word.
bool has_scheme(std::string_view word) {
  const std::size_t colon = word.find(':');
  if (colon == std::string_view::npos || colon == 0 || !text::is_ascii_letter(word[0])) return false;
  for (std::size_t i = 1; i < colon; ++i) {
    const char c = word[i];
    if (!text::is_ascii_letter(c) && !text::is_ascii_digit(c) && c != '+' && c != '.' && c != '-') return false;
  }
  return true;
}

bool is_unreserved(char c) {
  if (text::is_ascii_letter(c) || text::is_ascii_digit(c)) return true;
  switch (c) {
    case '!': case '\'': case '(': case ')': case '*': case '-': case '.': case '_': case '~':
      return true;
    default:
      return false;
  }
}

}  // namespace

// --- Naming notes for links ------------------------------------------------------------------

std::string_view strip_md_suffix(std::string_view text) {
  if (text.size() < 3) return text;
  const std::string_view tail = text.substr(text.size() - 3);
  const bool md = tail[0] == '.' && (tail[1] == 'm' || tail[1] == 'M') && (tail[2] == 'd' || tail[2] == 'D');
  return md ? text.substr(0, text.size() - 3) : text;
}

std::string note_key_of(std::string_view rel) { return unicode::to_lower(strip_md_suffix(rel)); }

std::string_view note_link_name(std::string_view rel) {
  const std::string_view stem = strip_md_suffix(rel);
  const std::size_t slash = stem.rfind('/');
  return slash == std::string_view::npos ? stem : stem.substr(slash + 1);
}

std::string name_key_of(std::string_view rel) { return unicode::to_lower(note_link_name(rel)); }

// --- Wiki links --------------------------------------------------------------------------

std::optional<std::string_view> wiki_link_target(std::string_view text, std::size_t open) {
  if (open > text.size() || text.size() - open < 2) return std::nullopt;
  const std::string_view after = text.substr(open + 2);
  const std::size_t close = after.find("]]");
  if (close == std::string_view::npos) return std::nullopt;
  const std::string_view inner = after.substr(0, close);
  return inner.substr(0, inner.find('|'));
}

bool for_each_trimmed_wiki_link_target(std::string_view text, const std::function<bool(std::string_view target)>& fn) {
  // Trimming the start costs the white space after each opening, and those runs are apart.
  // Trimming the end is done once per "]]" or '|': the targets ending there share it.
  const char* shared_end = nullptr;
  const char* trimmed_end = nullptr;
  return for_each_wiki_link_span(text, [&](const WikiLinkSpan& span) {
    std::string_view target = text.substr(span.open + 2, span.target_end - span.open - 2);
    const char* end = target.data() + target.size();
    if (end != shared_end) {
      shared_end = end;
      trimmed_end = target.data() + unicode::trim_end(target).size();
    }
    const std::string_view rest = unicode::trim_start(target);
    if (rest.empty()) return fn(target.substr(target.size()));
    // A target holding more than white space ends where the longest one sharing its end does.
    return fn(std::string_view(rest.data(), static_cast<std::size_t>(trimmed_end - rest.data())));
  });
}

std::vector<std::string_view> trimmed_wiki_link_targets(std::string_view text) {
  std::vector<std::string_view> targets;
  for_each_trimmed_wiki_link_target(text, [&](std::string_view target) {
    targets.push_back(target);
    return false;
  });
  return targets;
}

bool for_each_wiki_link_span(std::string_view text, const std::function<bool(const WikiLinkSpan& span)>& fn) {
  // Openings that follow each other share the same "]]" and '|'; both are found once and
  // kept until the search moves past them, so the whole scan stays linear.
  constexpr std::size_t npos = std::string_view::npos;
  std::size_t close = 0;
  std::size_t bar = 0;
  bool close_known = false;
  bool bar_known = false;
  for (std::size_t open = text.find("[["); open != npos; open = text.find("[[", open + 2)) {
    const std::size_t from = open + 2;
    if (!close_known || close < from) {
      close = text.find("]]", from);
      close_known = true;
      if (close == npos) break;
    }
    if (!bar_known || (bar != npos && bar < from)) {
      bar = text.find('|', from);
      bar_known = true;
    }
    if (fn(WikiLinkSpan{open, bar < close ? bar : close, close})) return true;
  }
  return false;
}

std::vector<WikiLinkSpan> wiki_link_spans(std::string_view text) {
  std::vector<WikiLinkSpan> spans;
  for_each_wiki_link_span(text, [&](const WikiLinkSpan& span) {
    spans.push_back(span);
    return false;
  });
  return spans;
}

std::vector<std::string_view> wiki_link_targets(std::string_view text) {
  std::vector<std::string_view> targets;
  for_each_wiki_link_span(text, [&](const WikiLinkSpan& span) {
    targets.push_back(text.substr(span.open + 2, span.target_end - span.open - 2));
    return false;
  });
  return targets;
}

// --- Markdown links ----------------------------------------------------------------------

namespace {

// Hands the destination ranges of the text to fn, left to right, until fn returns true
// (then true).
template <class Fn>
bool for_each_destination_range(std::string_view text, Fn fn) {
  std::size_t i = 0;
  while (i + 1 < text.size()) {
    if (text[i] != ']' || text[i + 1] != '(') {
      ++i;
      continue;
    }
    const std::size_t start = i + 2;
    std::size_t depth = 1;
    std::size_t j = start;
    for (; j < text.size(); ++j) {
      if (text[j] == '(') {
        ++depth;
      } else if (text[j] == ')' && --depth == 0) {
        break;
      }
    }
    // A destination that is never closed ends the scan: nothing after it is a link.
    if (j == text.size()) break;
    if (fn(ByteRange{start, j})) return true;
    i = j + 1;
  }
  return false;
}

}  // namespace

std::vector<ByteRange> markdown_destination_ranges(std::string_view text) {
  std::vector<ByteRange> ranges;
  for_each_destination_range(text, [&](const ByteRange& range) {
    ranges.push_back(range);
    return false;
  });
  return ranges;
}

std::vector<std::string_view> markdown_link_destinations(std::string_view text) {
  std::vector<std::string_view> destinations;
  for (const ByteRange& range : markdown_destination_ranges(text)) {
    destinations.push_back(unicode::trim(text.substr(range.start, range.end - range.start)));
  }
  return destinations;
}

namespace {

// The part of a destination that names a note, before it is percent-decoded: its first
// word without '<' and '>' at the ends, cut at '?' or '#'. None for an anchor or a
// destination with a scheme.
std::optional<std::string_view> encoded_link_path(std::string_view destination) {
  std::string_view word = first_word(unicode::trim_start(destination));
  // Byte by byte: the searches for any of a set of characters look for each in turn at
  // every byte.
  while (!word.empty() && is_angle(word.front())) word.remove_prefix(1);
  while (!word.empty() && is_angle(word.back())) word.remove_suffix(1);
  if (word.empty() || word.front() == '#' || has_scheme(word)) return std::nullopt;
  std::size_t cut = 0;
  while (cut < word.size() && word[cut] != '?' && word[cut] != '#') ++cut;
  return word.substr(0, cut);
}

// The decoded path without its leading "./" and '/'.
std::string_view without_lead(std::string_view path) {
  while (path.starts_with("./")) path.remove_prefix(2);
  while (path.starts_with('/')) path.remove_prefix(1);
  return path;
}

}  // namespace

std::optional<std::string> note_link_path(std::string_view destination) {
  const std::optional<std::string_view> encoded = encoded_link_path(destination);
  if (!encoded) return std::nullopt;
  const std::string path(without_lead(text::percent_decode(*encoded)));
  if (path.empty()) return std::nullopt;
  return path;
}

std::optional<std::string> note_link_key(std::string_view destination) {
  std::optional<std::string> path = note_link_path(destination);
  if (!path) return std::nullopt;
  return note_key_of(*path);
}

// --- Percent coding and previews -------------------------------------------------------------

std::string encode_note_link_path(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  for (const char c : path) {
    if (c == '/' || is_unreserved(c)) {
      out.push_back(c);
    } else {
      const auto byte = static_cast<unsigned char>(c);
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0x0F]);
    }
  }
  return out;
}

std::string link_snippet(std::string_view line) {
  std::string_view text = unicode::trim(line);
  const std::size_t marks = text.find_first_not_of(" #*->");
  text = unicode::trim(marks == std::string_view::npos ? std::string_view{} : text.substr(marks));

  // Cut before the first byte of the character after the limit.
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0) == 0x80) continue;
    if (chars == kSnippetChars) return std::string(text.substr(0, i)) + "\u2026";
    ++chars;
  }
  return std::string(text);
}

// --- Backlinks ---------------------------------------------------------------------------

namespace {

// The file name of the rel before its last '.'.
std::string title_of_rel(std::string_view rel) {
  const std::size_t slash = rel.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? rel : rel.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  return std::string(dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot));
}

constexpr std::size_t kBacklinkSnippets = 3;

}  // namespace

bool lowers_to_key(std::string_view text, std::string_view key) {
  if (text.size() > kLowerShrink * key.size()) return false;
  if (unicode::is_ascii(text)) {
    if (text.size() != key.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text::ascii_lower(text[i]) != key[i]) return false;
    }
    return true;
  }
  return unicode::to_lower(text) == key;
}

namespace {

// note_link_key(destination) == key, told without a string of its own for a destination of
// a usual length: most lines that link hold links to other notes, and a large vault has
// hundreds of thousands of them.
bool destination_lowers_to_key(std::string_view destination, std::string_view key) {
  const std::optional<std::string_view> encoded = encoded_link_path(unicode::trim(destination));
  if (!encoded) return false;
  // Decoding never lengthens the text.
  char decoded[512];
  if (encoded->size() > sizeof decoded) {
    const std::optional<std::string> long_key = note_link_key(destination);
    return long_key && *long_key == key;
  }
  std::size_t size = 0;
  for (std::size_t i = 0; i < encoded->size(); ++i) {
    const char c = (*encoded)[i];
    if (c == '%' && i + 2 < encoded->size() && text::hex_value((*encoded)[i + 1]) >= 0 &&
        text::hex_value((*encoded)[i + 2]) >= 0) {
      decoded[size++] = static_cast<char>(text::hex_value((*encoded)[i + 1]) * 16 + text::hex_value((*encoded)[i + 2]));
      i += 2;
    } else {
      decoded[size++] = c;
    }
  }
  const std::string_view bytes(decoded, size);
  // Bytes that are not UTF-8 are repaired first, as percent_decode does.
  if (!unicode::is_valid_utf8(bytes)) {
    const std::optional<std::string> repaired_key = note_link_key(destination);
    return repaired_key && *repaired_key == key;
  }
  const std::string_view path = without_lead(bytes);
  return !path.empty() && lowers_to_key(strip_md_suffix(path), key);
}

}  // namespace

bool line_links_to_note(std::string_view line, std::string_view full_key, std::string_view name_key) {
  // Both kinds of link need a ']': most lines hold none and are settled by one search.
  if (line.find(']') == std::string_view::npos) return false;
  if (line.find("](") != std::string_view::npos &&
      for_each_destination_range(line, [&](const ByteRange& range) {
        return destination_lowers_to_key(line.substr(range.start, range.end - range.start), full_key);
      })) {
    return true;
  }
  if (line.find("[[") == std::string_view::npos) return false;
  return for_each_trimmed_wiki_link_target(line, [&](std::string_view target) {
    const std::string_view stem = strip_md_suffix(target);
    return lowers_to_key(stem, full_key) || lowers_to_key(stem, name_key);
  });
}

namespace {

// Calls fn, in order, for each line that text::for_each_line gives and that holds a ']'.
// Both kinds of link need one and most lines of a note hold none: the text is searched for
// the next ']' and only its line is cut out, rather than the text cut at every line.
template <class Fn>
void for_each_line_with_bracket(std::string_view text, Fn fn) {
  std::size_t from = 0;  // the start of a line
  for (;;) {
    const std::size_t hit = text.find(']', from);
    if (hit == std::string_view::npos) return;
    const auto* newline = static_cast<const char*>(::memrchr(text.data() + from, '\n', hit - from));
    const std::size_t start = newline == nullptr ? from : static_cast<std::size_t>(newline - text.data()) + 1;
    std::size_t end = text.find('\n', hit);
    const bool last = end == std::string_view::npos;
    if (last) end = text.size();
    std::size_t line_end = end;
    if (!last && text[line_end - 1] == '\r') --line_end;
    fn(text.substr(start, line_end - start));
    if (last) return;
    from = end + 1;
  }
}

std::vector<Backlink> backlinks_from(const vault_store::ScanFrom& from, std::string_view full_key,
                                     std::string_view name_key) {
  return vault_store::scan_walk<Backlink>(from, [&](const vault_store::NoteText& note) -> std::optional<Backlink> {
    if (lowers_to_key(strip_md_suffix(note.file.rel), full_key)) return std::nullopt;
    Backlink backlink;
    if (note.valid_utf8) {
      for_each_line_with_bracket(note.text, [&](std::string_view line) {
        if (!line_links_to_note(line, full_key, name_key)) return;
        if (backlink.snippets.size() < kBacklinkSnippets) backlink.snippets.push_back(link_snippet(line));
        ++backlink.count;
      });
    }
    if (backlink.count == 0) return std::nullopt;
    backlink.rel = note.file.rel;
    backlink.title = title_of_rel(note.file.rel);
    return backlink;
  });
}

std::vector<Backlink> sorted_backlinks(const vault_store::ScanFrom& from, std::string_view rel) {
  const std::string full_key = note_key_of(rel);
  const std::size_t slash = full_key.rfind('/');
  const std::string name_key = slash == std::string::npos ? full_key : full_key.substr(slash + 1);
  std::vector<Backlink> backlinks = backlinks_from(from, full_key, name_key);
  records::stable_sort_ci(backlinks, [](const Backlink& b) -> const std::string& { return b.title; });
  return backlinks;
}

}  // namespace

Result<std::vector<Backlink>> backlinks_walk(const std::filesystem::path& root, std::string_view full_key,
                                             std::string_view name_key) {
  return backlinks_from(vault_store::ScanFrom::vault(root), full_key, name_key);
}

Result<std::vector<Backlink>> collect_backlinks(const std::filesystem::path& root, std::string_view rel) {
  return sorted_backlinks(vault_store::ScanFrom::vault(root), rel);
}

Result<std::vector<Backlink>> collect_backlinks_inside_vault(const std::filesystem::path& root, std::string_view rel) {
  return sorted_backlinks(vault_store::ScanFrom::vault_inside(root), rel);
}

}  // namespace tamsel
