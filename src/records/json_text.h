// The strict JSON text reader, in three forms that share one grammar, one set of
// messages and one set of positions:
// - parse_text: a `json::Node` tree, which keeps what the typed readers of records need
//   and a general JSON library drops: object members in the text's order, repeated member
//   names, and the position where each value (and each member name) ended, so that every
//   failure can say where reading stopped. It costs about 120 bytes a value, which suits
//   the records of files this program writes; text from outside comes through the next form.
// - parse_text_to_value: straight into an nlohmann::json value, as parse_text followed by
//   Codec<nlohmann::json>::read would give it, without the tree in between. A limit on the
//   bytes the value may take bounds the memory a text of many small values can cost.
// - check_text: whether the text reads, building nothing.
// A Node can also be made from an nlohmann::json value; such a node has no positions and
// its object members are in ascending byte order of their names, each name once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace tamsel::json {

// Line (from 1) and column of the last byte read (from 1; 0 before the first byte of a
// line). Columns count bytes; reading a line feed moves to the next line, column 0, so
// the empty text ends at line 1 column 0. line == 0 means "no position" (a node made from
// a value).
struct Pos {
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  bool has_value() const { return line != 0; }
  friend bool operator==(const Pos&, const Pos&) = default;
};

enum class Type : std::uint8_t { Null, Bool, Int, Float, String, Array, Object };

struct Member;

struct Node {
  Type type = Type::Null;
  bool boolean = false;
  // Integers: `negative` tells which of the two fields holds the value. A non-negative
  // integer up to 2^64-1 is in `uint_value`; a negative one down to -2^63 in `int_value`.
  // A number with a fraction or an exponent, or an integer outside those ranges, is a
  // Float. "-0" is the integer zero (negative == false).
  bool negative = false;
  std::uint64_t uint_value = 0;
  std::int64_t int_value = 0;
  double float_value = 0;
  std::string string;            // Type::String (valid UTF-8)
  std::vector<Node> elements;    // Type::Array
  std::vector<Member> members;   // Type::Object, in text order, names may repeat
  Pos end;                       // where the value ended (its last byte)
};

struct Member {
  std::string name;
  Pos name_end;  // where the member name ended (its closing quotation mark)
  Node value;
};

// A failure of reading: the reader's message and, for JSON text, where reading stopped.
struct ReadError {
  std::string message;
  Pos pos;
  // The message with " at line L column C" appended when there is a position.
  std::string text() const;
  friend bool operator==(const ReadError&, const ReadError&) = default;
};

template <class T>
using ReadResult = std::expected<T, ReadError>;

// Arrays and objects nest at most this deep.
inline constexpr int kMaxDepth = 128;

// Parses one JSON value from UTF-8 text. Only spaces, tabs, line feeds and carriage
// returns may surround it. Syntax failures carry the fixed messages ("expected value",
// "trailing characters", "EOF while parsing a string", "recursion limit exceeded", ...)
// and the position of the byte reading stopped on (the last byte of the text when it
// ended too early).
ReadResult<Node> parse_text(std::string_view text);

// The failure of parse_text_to_value when the value would take more than its limit.
inline constexpr std::string_view kValueTooLarge = "value too large";

// Parses like parse_text into a JSON value: a repeated member name keeps its later value.
// `max_bytes` bounds the heap bytes of the value, counted from above (a string is counted
// once it has been read); beyond it reading fails with kValueTooLarge and the position
// where it stopped. Besides the value, reading keeps nothing but the depth it is at.
ReadResult<nlohmann::json> parse_text_to_value(std::string_view text,
                                               std::size_t max_bytes = static_cast<std::size_t>(-1));

// Whether `text` reads as parse_text reads it, with its failure when not; builds nothing.
ReadResult<void> check_text(std::string_view text);

// A node from an in-memory JSON value (no positions; members in name order).
Node from_value(const nlohmann::json& value);

}  // namespace tamsel::json
