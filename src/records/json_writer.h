// Writes JSON text in the two layouts the system uses: compact (command answers, events,
// log lines, session files) and pretty with two-space indentation (the settings file and
// the values shown to agents). Strings keep non-ASCII, "/" and U+007F as they are and
// escape only quotation marks, reverse solidi and control characters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tamsel::json {

// Appends `text` as a JSON string (with its quotation marks).
void append_string(std::string& out, std::string_view text);

// The layout of a 64-bit float: shortest digits that read back; fixed notation for
// decimal exponents -5..15 (always with a fraction: 10.0, 0.00001), otherwise
// scientific (1e+16, 1.5e-7); NaN and the infinities are "null".
std::string format_float(double value);

class Writer {
 public:
  enum class Layout { Compact, Pretty };
  explicit Writer(Layout layout = Layout::Compact) : pretty_(layout == Layout::Pretty) {}

  void null();
  void boolean(bool value);
  void uint(std::uint64_t value);
  void sint(std::int64_t value);
  void number(double value);
  void string(std::string_view value);
  // A value already written as JSON text (compact); inserted as it is.
  void raw(std::string_view json_text);

  void begin_object();
  void key(std::string_view name);  // then exactly one value
  void end_object();
  void begin_array();
  void end_array();

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }
  // Drops the text written so far, keeping its memory and where the writer stands, so that
  // a long text can be handed on in pieces as it is written.
  void clear_text() { out_.clear(); }

 private:
  void before_value();
  void open(char bracket);
  void close(char bracket);
  void newline_and_indent();

  bool pretty_;
  bool after_key_ = false;
  std::string out_;
  // Per open object or array: whether anything has been written into it yet.
  std::vector<bool> has_items_;
};

}  // namespace tamsel::json
