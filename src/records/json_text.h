// The strict JSON text reader, in three forms that share one grammar, one set of
// messages and one set of positions:
// - parse_text: a `json::Node` tree, which keeps what the typed readers of records need
//   and a general JSON library drops: object members in the text's order, repeated member
//   names, and the position where each value (and each member name) ended, so that every
//   failure can say where reading stopped. It costs 32 bytes a value (48 a member) and
//   the bytes of its strings, which suits the records of files this program writes; text
//   from outside comes through the next form.
// - parse_text_to_value: straight into an nlohmann::json value, as parse_text followed by
//   Codec<nlohmann::json>::read would give it, without the tree in between. A limit on the
//   bytes the value may take bounds the memory a text of many small values can cost.
// - check_text: whether the text reads, building nothing.
// A Node can also be made from an nlohmann::json value; such a node has no positions and
// its object members are in ascending byte order of their names, each name once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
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

// A string of a tree: valid UTF-8 bytes (NUL included) kept by the tree that holds the
// node, read as a std::string_view. It lives as long as that tree and costs one pointer:
// its length is kept just before its bytes.
class Text {
 public:
  // The length before the bytes is four bytes wide; a string of 4 GiB or more keeps this
  // mark there and its length in eight bytes before it.
  static constexpr std::uint32_t kLongLength = 0xFFFFFFFF;

  std::size_t size() const noexcept {
    if (bytes_ == nullptr) return 0;
    std::uint32_t n = 0;
    std::memcpy(&n, bytes_ - sizeof n, sizeof n);
    if (n != kLongLength) return n;
    std::uint64_t long_n = 0;
    std::memcpy(&long_n, bytes_ - sizeof n - sizeof long_n, sizeof long_n);
    return static_cast<std::size_t>(long_n);
  }
  bool empty() const noexcept { return bytes_ == nullptr; }
  const char* data() const noexcept { return empty() ? "" : bytes_; }
  const char* begin() const noexcept { return data(); }
  const char* end() const noexcept { return data() + size(); }
  std::string_view view() const noexcept { return {data(), size()}; }
  operator std::string_view() const noexcept { return view(); }
  friend bool operator==(const Text& a, std::string_view b) noexcept { return a.view() == b; }
  friend bool operator==(const Text& a, const Text& b) noexcept { return a.view() == b.view(); }

 private:
  friend class TreeBuilder;
  const char* bytes_ = nullptr;  // none for the empty string
};

// The elements of an array or the members of an object, side by side, kept by the tree
// that holds the node. Like Text it costs one pointer, its count kept before its items.
template <class Item>
class List {
 public:
  std::size_t size() const noexcept {
    std::size_t n = 0;
    if (items_ != nullptr) std::memcpy(&n, reinterpret_cast<const char*>(items_) - sizeof n, sizeof n);
    return n;
  }
  bool empty() const noexcept { return items_ == nullptr; }
  const Item* data() const noexcept { return items_; }
  const Item* begin() const noexcept { return items_; }
  const Item* end() const noexcept { return items_ + size(); }
  const Item& operator[](std::size_t i) const noexcept { return items_[i]; }
  const Item& front() const noexcept { return items_[0]; }
  const Item& back() const noexcept { return items_[size() - 1]; }

 private:
  friend class TreeBuilder;
  const Item* items_ = nullptr;  // none when empty
};

// One value of the tree. A tree of records can hold millions of values, so a node takes
// 32 bytes: it keeps the payload of its own kind only (the string, the elements, the
// members and the negative integer share one place), and strings and lists are kept by
// the tree, in a few large blocks, not each on the heap by itself. Read `string`,
// `elements`, `members`, `float_value` and `int_value` only for the kind that has them
// (`int_value` is 0 for a non-negative integer, a null and a boolean); `uint_value`,
// `boolean` and `negative` read as zero or false for any other kind.
//
// The node that parse_text or from_value gives, and any copy of a node, holds its whole
// tree and frees it; the nodes inside are reached through const references only and live
// as long as it. Copying a node copies its subtree; moving the one that holds a tree
// moves the tree without copying.
struct Node {
  Type type = Type::Null;
  bool boolean = false;
  // Integers: `negative` tells which of the two fields holds the value. A non-negative
  // integer up to 2^64-1 is in `uint_value`; a negative one down to -2^63 in `int_value`.
  // A number with a fraction or an exponent, or an integer outside those ranges, is a
  // Float. "-0" is the integer zero (negative == false).
  bool negative = false;

 private:
  friend class TreeBuilder;
  bool holds_tree_ = false;  // this node frees the blocks its payload lies in

 public:
  Pos end;  // where the value ended (its last byte)
  std::uint64_t uint_value = 0;
  union {
    std::int64_t int_value;  // Type::Int when negative; 0 for Null, Bool and other Ints
    double float_value;      // Type::Float
    Text string;             // Type::String
    List<Node> elements;     // Type::Array
    List<Member> members;    // Type::Object, in text order, names may repeat
  };

  Node() noexcept : int_value(0) {}
  Node(const Node& other);
  Node(Node&& other) noexcept;
  Node& operator=(const Node& other);
  Node& operator=(Node&& other) noexcept;
  ~Node() {
    if (holds_tree_) release();
  }

 private:
  void release() noexcept;        // frees the tree this node holds, if any; the node is Null
  void take(Node& other) noexcept;  // into a Null node; `other` gives up the tree it holds
};

struct Member {
  Text name;
  Pos name_end;  // where the member name ended (its closing quotation mark)
  Node value;

  Member() = default;
  Member(Member&&) noexcept = default;
  Member& operator=(Member&&) noexcept = default;
  // A member lives in its tree: a copy of it would outlive its name.
  Member(const Member&) = delete;
  Member& operator=(const Member&) = delete;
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
