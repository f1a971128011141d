// Small byte-level text helpers: hexadecimal digits and percent-decoding, ASCII classes and
// lower-casing, and the two ways texts are cut into lines.
//
// Everything here works on bytes, so a text that is not UTF-8 is still cut and cased the
// same way; only percent_decode repairs what it produces.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tamsel::text {

// --- Hexadecimal and percent coding ----------------------------------------------------------

// The value of a hexadecimal digit ('0'-'9', 'a'-'f', 'A'-'F'); -1 for any other byte.
constexpr int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Every "%XY" of two hexadecimal digits replaced by the byte 0xXY, from left to right (a '%'
// without two digits after it stays as it is); then each ill-formed UTF-8 subpart of the
// bytes replaced by U+FFFD, as unicode::repair_utf8 does.
std::string percent_decode(std::string_view text);

// --- ASCII classes and case ------------------------------------------------------------------

constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool is_ascii_alnum(char c) { return is_ascii_digit(c) || is_ascii_letter(c); }

// `c` with A-Z lower-cased; every other byte, non-ASCII ones too, as it is.
constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Sets `out` to `text` with only A-Z lower-cased: the same length, every other byte copied.
// `out` keeps its room from one call to the next.
void ascii_lower_into(std::string& out, std::string_view text);

// --- Lines -----------------------------------------------------------------------------------

// The pieces between the "\n"s, "\r" staying on its line: a final "\n" leaves an empty last
// piece, and the empty text is one empty piece. The views point into `text`.
std::vector<std::string_view> split_at_newlines(std::string_view text);
// The pieces with "\n" between them: the inverse of split_at_newlines.
std::string join_lines(std::span<const std::string_view> lines);

// Calls fn(line) for each line of a text file: cut at "\n", one "\r" right before it dropped;
// a last line without "\n" counts (a "\r" at its end stays), a final "\n" starts no further
// line, and the empty text has none. The views point into `text`.
template <class Fn>
void for_each_line(std::string_view text, Fn fn) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const bool last = end == std::string_view::npos;
    if (last) end = text.size();
    std::size_t line_end = end;
    if (!last && line_end > start && text[line_end - 1] == '\r') --line_end;
    fn(text.substr(start, line_end - start));
    if (last) break;
    start = end + 1;
  }
}
// The lines for_each_line gives, in order.
std::vector<std::string_view> split_lines(std::string_view text);

}  // namespace tamsel::text
