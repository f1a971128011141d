#include "base/unicode.h"

#include <cstdint>
#include <cstring>
#include <limits>

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "base/text.h"

namespace tamsel::unicode {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

bool is_ascii_white_space(unsigned char c) {
  return c == ' ' || (c >= 0x09 && c <= 0x0D);
}

// Notes, names and titles are mostly ASCII: the checks below pass eight such bytes at a
// time and look at single bytes only around the others.
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

std::uint64_t load_word(const char* at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// The position of the first byte at or after `pos` that is not ASCII, or a position up to
// seven bytes before the end from where the rest has to be looked at byte by byte.
std::size_t skip_ascii_words(std::string_view text, std::size_t pos) {
  while (pos + 8 <= text.size() && (load_word(text.data() + pos) & kHighBits) == 0) pos += 8;
  return pos;
}

// Decodes one code point at `pos`; ill-formed input gives a negative value, with `pos`
// past the maximal ill-formed subpart (ICU follows the Unicode best practice here).
std::int32_t decode(std::string_view text, std::size_t& pos) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t length = text.size();
  UChar32 cp = 0;
  U8_NEXT(bytes, pos, length, cp);
  return cp;
}

// The start of the last code point of a non-empty text, if the text ends in a complete,
// well-formed sequence; otherwise npos. A well-formed sequence found this way is also a
// code point boundary for forward decoding, since a lead byte is never a trail byte.
std::size_t start_of_last(std::string_view text) {
  std::size_t start = text.size() - 1;
  const std::size_t floor = text.size() >= 4 ? text.size() - 4 : 0;
  while (start > floor && U8_IS_TRAIL(static_cast<std::uint8_t>(text[start]))) --start;
  std::size_t pos = start;
  if (decode(text, pos) < 0 || pos != text.size()) return std::string_view::npos;
  return start;
}

// ICU measures texts in int32_t. A longer text is lower-cased in pieces cut after a line
// break or space, which is neither cased nor case-ignorable, so the final-sigma context
// never spans a cut; a text without such a byte is cut at a code point boundary.
constexpr std::size_t kIcuMaxLength = std::numeric_limits<std::int32_t>::max();

std::size_t piece_length(std::string_view text) {
  if (text.size() <= kIcuMaxLength) return text.size();
  std::size_t cut = text.find_last_of("\n ", kIcuMaxLength - 1);
  if (cut != std::string_view::npos) return cut + 1;
  cut = kIcuMaxLength;
  while (cut > 0 && U8_IS_TRAIL(static_cast<std::uint8_t>(text[cut]))) --cut;
  return cut > 0 ? cut : kIcuMaxLength;  // only trail bytes: ill-formed, copied as they are
}

}  // namespace

// --- Code points ---------------------------------------------------------------------

bool is_white_space(char32_t cp) {
  if (cp < 0x80) return is_ascii_white_space(static_cast<unsigned char>(cp));
  return u_isUWhiteSpace(static_cast<UChar32>(cp));
}

bool is_alphanumeric(char32_t cp) {
  if (cp < 0x80) {
    return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9');
  }
  return (U_GET_GC_MASK(static_cast<UChar32>(cp)) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

bool is_alphabetic(char32_t cp) {
  return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_ALPHABETIC);
}

bool is_numeric(char32_t cp) {
  return (U_GET_GC_MASK(static_cast<UChar32>(cp)) & U_GC_N_MASK) != 0;
}

char32_t decode_next(std::string_view text, std::size_t& pos) {
  const std::int32_t cp = decode(text, pos);
  return cp < 0 ? kReplacement : static_cast<char32_t>(cp);
}

void append_utf8(std::string& out, char32_t cp) {
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = kReplacement;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// --- Validation and repair -------------------------------------------------------------

bool is_valid_utf8(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    pos = skip_ascii_words(bytes, pos);
    if (pos >= bytes.size()) break;
    if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
      ++pos;
    } else if (decode(bytes, pos) < 0) {
      return false;
    }
  }
  return true;
}

std::string repair_utf8(std::string_view bytes) {
  // Well-formed text, nearly always the case, is its own repair.
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t start = pos;
    if (decode(bytes, pos) < 0) {
      out.append(kReplacementUtf8);
    } else {
      out.append(bytes.substr(start, pos - start));
    }
  }
  return out;
}

// --- Case ------------------------------------------------------------------------------

bool is_ascii(std::string_view text) {
  for (std::size_t pos = skip_ascii_words(text, 0); pos < text.size(); ++pos) {
    if (static_cast<unsigned char>(text[pos]) >= 0x80) return false;
  }
  return true;
}

std::string to_lower(std::string_view text) {
  std::string out;
  if (is_ascii(text)) {
    text::ascii_lower_into(out, text);
    return out;
  }
  out.reserve(text.size());
  icu::StringByteSink<std::string> sink(&out);
  while (!text.empty()) {
    const std::size_t length = piece_length(text);
    UErrorCode status = U_ZERO_ERROR;
    // The root locale ("") gives the language-independent mapping; ill-formed bytes are
    // copied unchanged.
    icu::CaseMap::utf8ToLower("", 0,
                              icu::StringPiece(text.data(), static_cast<std::int32_t>(length)),
                              sink, nullptr, status);
    if (U_FAILURE(status)) {
      // Only an allocation failure can get here; keep the text rather than lose it.
      out.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  return out;
}

// --- White space -------------------------------------------------------------------------

std::string_view trim_start(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto c = static_cast<unsigned char>(text[pos]);
    if (c < 0x80) {
      // An ASCII byte is a code point of its own.
      if (!is_ascii_white_space(c)) return text.substr(pos);
      ++pos;
      continue;
    }
    const std::size_t start = pos;
    const std::int32_t cp = decode(text, pos);
    if (cp < 0 || !is_white_space(static_cast<char32_t>(cp))) return text.substr(start);
  }
  return {};
}

std::string_view trim_end(std::string_view text) {
  while (!text.empty()) {
    const auto last = static_cast<unsigned char>(text.back());
    if (last < 0x80) {
      if (!is_ascii_white_space(last)) break;
      text.remove_suffix(1);
      continue;
    }
    const std::size_t start = start_of_last(text);
    if (start == std::string_view::npos) break;
    std::size_t pos = start;
    if (!is_white_space(static_cast<char32_t>(decode(text, pos)))) break;
    text = text.substr(0, start);
  }
  return text;
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

bool is_blank(std::string_view text) { return trim_start(text).empty(); }

std::vector<std::string_view> split_white_space(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t piece_start = std::string_view::npos;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const std::int32_t cp = decode(text, pos);
    const bool white = cp >= 0 && is_white_space(static_cast<char32_t>(cp));
    if (white && piece_start != std::string_view::npos) {
      pieces.push_back(text.substr(piece_start, start - piece_start));
      piece_start = std::string_view::npos;
    } else if (!white && piece_start == std::string_view::npos) {
      piece_start = start;
    }
  }
  if (piece_start != std::string_view::npos) pieces.push_back(text.substr(piece_start));
  return pieces;
}

std::size_t char_count(std::string_view text) {
  std::size_t count = 0;
  for (char c : text) {
    if (!U8_IS_TRAIL(static_cast<std::uint8_t>(c))) ++count;
  }
  return count;
}

}  // namespace tamsel::unicode
