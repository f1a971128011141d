/*
 * Works on UTF-8 text for both searches: cuts titles out of paths, folds case one character at a
 * time, finds the parts of a term that have no case beyond ASCII, and searches and steps through
 * bytes. Positions are byte offsets, and a decoding call moves its position past the character it
 * read, which is what drives the loops. The byte search also serves the check for characters that
 * fold to ASCII. No state is kept between calls.
 */
#include "search/vault_search_support.h"

#include <unicode/uchar.h>

#include <cstring>

#include "base/text.h"
#include "base/unicode.h"

namespace tamsel::search_support {

std::string hit_title(std::string_view rel) {
  const std::size_t slash = rel.rfind('/');
  // Without a slash the whole rel is the name; "Work/Deep/A.md" gives "A.md" and then "A".
  std::string_view name = slash == std::string_view::npos ? rel : rel.substr(slash + 1);
  if (name.ends_with(".md")) name.remove_suffix(3);
  return std::string(name);
}

char32_t fold_char(char32_t cp) {
  if (cp < 0x80) return static_cast<unsigned char>(text::ascii_lower(static_cast<char>(cp)));
  // U+0130 is the one character whose full lower-case form is two characters.
  if (cp == 0x130) return cp;
  // u_tolower sees one character without its neighbours, so a capital sigma gives the same letter
  // at the end of a word as elsewhere, and the number of characters never changes.
  return static_cast<char32_t>(u_tolower(static_cast<UChar32>(cp)));
}

void fold_text_into(std::string& out, std::string_view text) {
  out.clear();
  // The reserved size is an estimate: folding keeps the character count but not the byte count, as
  // when the three bytes of U+212A become "k".
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
      out.push_back(text::ascii_lower(text[pos]));
      ++pos;
      continue;
    }
    // Kept because decode_next moves pos; an unchanged character is then copied from its own bytes
    // instead of being encoded again.
    const std::size_t start = pos;
    const char32_t cp = unicode::decode_next(text, pos);
    const char32_t folded = fold_char(cp);
    if (folded == cp) {
      out.append(text.substr(start, pos - start));
    } else {
      unicode::append_utf8(out, folded);
    }
  }
}

namespace {

// True when `text` holds the two- or three-byte `sequence`; its lead byte is sought first,
// since most texts have none of it and memchr is the fastest scan there is.
bool holds_sequence(std::string_view text, std::string_view sequence) {
  for (std::size_t at = find_bytes(text, sequence.substr(0, 1)); at != std::string_view::npos;
       at = find_bytes(text, sequence.substr(0, 1), at + 1)) {
    // substr stops at the end of the text, so a sequence cut off there compares unequal and is not
    // read past the end.
    if (text.substr(at, sequence.size()) == sequence) return true;
  }
  return false;
}

// Reads the character at `pos` (moving past it): true when it is ASCII or has no case.
bool next_is_plain(std::string_view text, std::size_t& pos) {
  if (static_cast<unsigned char>(text[pos]) < 0x80) {
    ++pos;
    return true;
  }
  return !u_hasBinaryProperty(static_cast<UChar32>(unicode::decode_next(text, pos)), UCHAR_CASED);
}

}  // namespace

bool is_plain_term(std::string_view term) {
  for (std::size_t pos = 0; pos < term.size();) {
    if (!next_is_plain(term, pos)) return false;
  }
  return true;
}

std::string plain_core(std::string_view term) {
  std::string_view best;
  std::size_t run_start = 0;
  for (std::size_t pos = 0; pos < term.size();) {
    if (!next_is_plain(term, pos)) {
      // pos is already behind the cased character, so the next run starts after it. In "aébcdéf"
      // the runs are "a", "bcd" and "f", and "bcd" wins; of equally long runs the first stays.
      // Length is measured in bytes.
      run_start = pos;
    } else if (pos - run_start > best.size()) {
      best = term.substr(run_start, pos - run_start);
    }
  }
  return std::string(best);
}

bool has_ascii_producing_char(std::string_view text, bool with_dotted_i) {
  return holds_sequence(text, "\xE2\x84\xAA") || (with_dotted_i && holds_sequence(text, "\xC4\xB0"));
}

std::size_t find_bytes(std::string_view hay, std::string_view needle, std::size_t from, std::size_t to) {
  if (to > hay.size()) to = hay.size();
  // from >= to is tested first, because to - from is unsigned and would wrap around.
  if (from >= to || needle.empty() || to - from < needle.size()) return std::string_view::npos;
  const char* base = hay.data();
  if (needle.size() == 1) {
    const void* hit = std::memchr(base + from, needle[0], to - from);
    return hit == nullptr ? std::string_view::npos : static_cast<const char*>(hit) - base;
  }
  const void* hit = ::memmem(base + from, to - from, needle.data(), needle.size());
  return hit == nullptr ? std::string_view::npos : static_cast<const char*>(hit) - base;
}

std::size_t utf8_length(char32_t cp) {
  if (cp < 0x80) return 1;
  if (cp < 0x800) return 2;
  if (cp < 0x10000) return 3;
  return 4;
}

std::size_t chars_back(std::string_view text, std::size_t pos, std::size_t count, std::size_t& moved) {
  moved = 0;
  while (moved < count && pos > 0) {
    // Stepping back once before skipping trail bytes leaves the character at pos itself uncounted.
    // In "a日b本c", two steps from 5 go to 4 and then over 日 to 1.
    --pos;
    while (pos > 0 && is_trail_byte(text[pos])) --pos;
    ++moved;
  }
  return pos;
}

std::size_t chars_forward(std::string_view text, std::size_t pos, std::size_t count, std::size_t& moved) {
  moved = 0;
  while (moved < count && pos < text.size()) {
    ++pos;
    while (pos < text.size() && is_trail_byte(text[pos])) ++pos;
    ++moved;
  }
  return pos;
}

}  // namespace tamsel::search_support
