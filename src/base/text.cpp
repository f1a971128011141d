/*
 * Decodes percent-escapes, lower-cases ASCII and cuts texts into lines, byte by byte. The
 * splitting functions return views, so the caller's text must outlive them; percent_decode and
 * join_lines build new strings.
 */
#include "base/text.h"

#include "base/unicode.h"

namespace tamsel::text {

std::string percent_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // `i + 2 < text.size()` keeps both digits inside the text: "%41" passes with 2 < 3, while "%4"
    // stays as it is.
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      bytes.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      bytes.push_back(text[i]);
    }
  }
  // Checked only once all bytes are there, as one character may come from several escapes:
  // "%c3%a9" is é.
  return unicode::is_valid_utf8(bytes) ? bytes : unicode::repair_utf8(bytes);
}

void ascii_lower_into(std::string& out, std::string_view text) {
  out.resize(text.size());
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  auto* dst = reinterpret_cast<unsigned char*>(out.data());
  // Branch-free so that the compiler can work on many bytes at once.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = in[i];
    // The unsigned subtraction wraps, so one comparison tests both ends: 'Z' gives 25 and gets bit
    // 0x20, '@' gives 255 and does not.
    dst[i] = static_cast<unsigned char>(c | (static_cast<unsigned char>(c - 'A') < 26 ? 0x20 : 0));
  }
}

std::vector<std::string_view> split_at_newlines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, nl - start));
    // After a final "\n" this equals the text's size, where find gives npos and substr an empty
    // piece.
    start = nl + 1;
  }
}

std::string join_lines(std::span<const std::string_view> lines) {
  // One separator fewer than lines; without the empty check, 0 - 1 would wrap to a huge size.
  std::size_t size = lines.empty() ? 0 : lines.size() - 1;
  for (std::string_view line : lines) size += line.size();
  std::string text;
  text.reserve(size);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (k != 0) text += '\n';
    text += lines[k];
  }
  return text;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  for_each_line(text, [&](std::string_view line) { lines.push_back(line); });
  return lines;
}

}  // namespace tamsel::text
