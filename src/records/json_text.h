// The strict JSON text reader and the document it produces.
//
// A `json::Node` keeps what the typed readers need and a general JSON library drops:
// object members in the text's order, repeated member names, and the position where each
// value (and each member name) ended, so that every failure can say where reading stopped.
// A Node can also be made from an nlohmann::json value; such a node has no positions and
// its object members are in ascending byte order of their names, each name once.
#pragma once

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

// A node from an in-memory JSON value (no positions; members in name order).
Node from_value(const nlohmann::json& value);

}  // namespace tamsel::json
