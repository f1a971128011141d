#include "records/json_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tamsel::json {

namespace {

constexpr std::uint64_t kEveryByte = 0x0101010101010101ull;
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

// Whether any of the eight bytes of `word` is below 0x20, '"' or '\\': the bytes a JSON
// string escapes. (A byte of 0x80 or more is never below 0x20 here: its high bit is set.)
bool word_needs_escape(std::uint64_t word) {
  const auto has_zero_byte = [](std::uint64_t w) { return ((w - kEveryByte) & ~w & kHighBits) != 0; };
  const bool control = ((word - kEveryByte * 0x20) & ~word & kHighBits) != 0;
  return control || has_zero_byte(word ^ (kEveryByte * '"')) || has_zero_byte(word ^ (kEveryByte * '\\'));
}

bool byte_needs_escape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

std::uint64_t load_word(const char* at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// The position of the first byte at or after `from` that a JSON string escapes, or the end.
// Eight bytes are looked at at once; the last few with the (clean) bytes before them, or,
// in a text shorter than a word, filled up with a byte that needs no escape.
std::size_t find_escape(std::string_view text, std::size_t from) {
  const char* data = text.data();
  const std::size_t size = text.size();
  std::size_t i = from;
  while (i + 8 <= size && !word_needs_escape(load_word(data + i))) i += 8;
  if (i + 8 > size && i < size) {
    std::uint64_t last = kEveryByte * 'a';
    if (size >= 8) {
      last = load_word(data + size - 8);
    } else {
      std::memcpy(&last, data + i, size - i);
    }
    if (!word_needs_escape(last)) return size;
  }
  for (; i < size; ++i) {
    if (byte_needs_escape(static_cast<unsigned char>(data[i]))) return i;
  }
  return size;
}

}  // namespace

void append_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  // The runs between bytes to escape, most often the whole text, are copied whole.
  std::size_t run_start = 0;
  for (std::size_t i = find_escape(text, 0); i < text.size(); i = find_escape(text, run_start)) {
    out.append(text.data() + run_start, i - run_start);
    run_start = i + 1;
    const auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        out += "\\u00";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xf]);
    }
  }
  out.append(text.data() + run_start, text.size() - run_start);
  out.push_back('"');
}

std::string format_float(double value) {
  if (!std::isfinite(value)) return "null";
  std::string out;
  if (std::signbit(value)) {
    out.push_back('-');
    value = -value;
  }
  if (value == 0) return out + "0.0";

  // Shortest round-trip digits in scientific form, e.g. "1.27e+01".
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  const std::size_t e_pos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_pos)) {
    if (c != '.') digits.push_back(c);
  }
  const int exponent = std::atoi(std::string(sci.substr(e_pos + 1)).c_str());

  if (exponent >= -5 && exponent <= 15) {
    if (exponent < 0) {
      out += "0.";
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out += digits;
    } else if (digits.size() > static_cast<std::size_t>(exponent) + 1) {
      out.append(digits, 0, static_cast<std::size_t>(exponent) + 1);
      out.push_back('.');
      out.append(digits, static_cast<std::size_t>(exponent) + 1);
    } else {
      out += digits;
      out.append(static_cast<std::size_t>(exponent) + 1 - digits.size(), '0');
      out += ".0";
    }
    return out;
  }
  out.push_back(digits[0]);
  if (digits.size() > 1) {
    out.push_back('.');
    out.append(digits, 1);
  }
  out.push_back('e');
  out.push_back(exponent < 0 ? '-' : '+');
  out += std::to_string(exponent < 0 ? -exponent : exponent);
  return out;
}

void Writer::newline_and_indent() {
  out_.push_back('\n');
  out_.append(has_items_.size() * 2, ' ');
}

void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (has_items_.empty()) return;
  if (has_items_.back()) out_.push_back(',');
  has_items_.back() = true;
  if (pretty_) newline_and_indent();
}

void Writer::open(char bracket) {
  before_value();
  out_.push_back(bracket);
  has_items_.push_back(false);
}

void Writer::close(char bracket) {
  const bool had_items = has_items_.back();
  has_items_.pop_back();
  if (pretty_ && had_items) newline_and_indent();
  out_.push_back(bracket);
}

void Writer::null() {
  before_value();
  out_ += "null";
}

void Writer::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
}

void Writer::uint(std::uint64_t value) {
  before_value();
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  out_.append(buf, res.ptr);
}

void Writer::sint(std::int64_t value) {
  before_value();
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  out_.append(buf, res.ptr);
}

void Writer::number(double value) {
  before_value();
  out_ += format_float(value);
}

void Writer::string(std::string_view value) {
  before_value();
  append_string(out_, value);
}

void Writer::raw(std::string_view json_text) {
  before_value();
  out_ += json_text;
}

void Writer::begin_object() { open('{'); }
void Writer::end_object() { close('}'); }
void Writer::begin_array() { open('['); }
void Writer::end_array() { close(']'); }

void Writer::key(std::string_view name) {
  before_value();
  append_string(out_, name);
  out_ += pretty_ ? ": " : ":";
  after_key_ = true;
}

}  // namespace tamsel::json
