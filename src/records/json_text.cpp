// The strict JSON text reader: one pass of recursive descent over the bytes, written once
// for its three products (a tree of Nodes, a JSON value, nothing) so that they cannot
// disagree on what reads and on the failures.
//
// Speed matters here (agent logs and settings files can be large, agents send long lines),
// so the hot paths avoid per-byte work: string runs without escapes are found eight bytes
// at a time and copied in one append, and positions are tracked by remembering where the
// current line starts (line feeds can only occur in white space, since a raw one inside a
// string is refused). A failure's position is recounted from the start of the text, which
// costs one pass but happens once.
#include "records/json_text.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <limits>
#include <memory>
#include <system_error>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "base/text.h"
#include "base/unicode.h"

namespace tamsel::json {

// Makes the strings and lists of one tree in a chain of large blocks, so that a tree of
// millions of values costs a few hundred allocations instead of one for each string and
// container. The root's own payload goes to a block of its own, which starts the chain:
// from it the root finds, and frees, every block of its tree.
class TreeBuilder {
 public:
  explicit TreeBuilder(std::size_t expected_bytes = 0)
      : next_block_(std::clamp(expected_bytes, kMinBlock, kMaxBlock)) {}
  TreeBuilder(const TreeBuilder&) = delete;
  TreeBuilder& operator=(const TreeBuilder&) = delete;
  ~TreeBuilder() {
    free_chain(chain_);
    free_chain(root_block_);
  }

  // A copy of `s` in the tree; `root` when it is the root's own string.
  Text text(std::string_view s, bool root) {
    Text out;
    if (s.empty()) return out;
    const bool long_text = s.size() >= Text::kLongLength;
    const std::size_t prefix = long_text ? kLongTextPrefix : kTextPrefix;
    char* at = root ? root_payload(prefix + s.size()) : allocate(prefix + s.size(), alignof(std::uint32_t));
    if (long_text) {
      const std::uint64_t n = s.size();
      std::memcpy(at, &n, sizeof n);
    }
    const std::uint32_t n = long_text ? Text::kLongLength : static_cast<std::uint32_t>(s.size());
    std::memcpy(at + prefix - kTextPrefix, &n, sizeof n);
    std::memcpy(at + prefix, s.data(), s.size());
    out.bytes_ = at + prefix;
    return out;
  }

  // Room for `n` items of the list `into` (none when n is 0), which the caller constructs;
  // `root` when the list is the root's own.
  template <class Item>
  Item* list(List<Item>& into, std::size_t n, bool root) {
    into.items_ = nullptr;
    if (n == 0) return nullptr;
    const std::size_t bytes = kListPrefix + n * sizeof(Item);
    char* at = root ? root_payload(bytes) : allocate(bytes, alignof(Item));
    std::memcpy(at, &n, sizeof n);
    auto* items = reinterpret_cast<Item*>(at + kListPrefix);
    into.items_ = items;
    return items;
  }

  // Gives every block to `root`, whose own payload was made with `root` set. A root
  // without a payload (a scalar, an empty string or container) needs no blocks.
  void hold(Node& root) {
    if (root_block_ == nullptr) return;
    root_block_->previous = chain_;
    chain_ = nullptr;
    root_block_ = nullptr;
    root.holds_tree_ = true;
  }

  // Frees the tree that `root` holds.
  static void free_tree(const Node& root) noexcept {
    const char* payload = nullptr;
    std::size_t prefix = 0;
    switch (root.type) {
      case Type::String:
        payload = root.string.bytes_;
        prefix = root.string.size() >= Text::kLongLength ? kLongTextPrefix : kTextPrefix;
        break;
      case Type::Array:
        payload = reinterpret_cast<const char*>(root.elements.items_);
        prefix = kListPrefix;
        break;
      case Type::Object:
        payload = reinterpret_cast<const char*>(root.members.items_);
        prefix = kListPrefix;
        break;
      default:
        break;
    }
    if (payload != nullptr) {
      free_chain(reinterpret_cast<Block*>(const_cast<char*>(payload) - prefix - sizeof(Block)));
    }
  }

  static void copy_scalar(Node& into, const Node& from) {
    into.type = from.type;
    into.boolean = from.boolean;
    into.negative = from.negative;
    into.end = from.end;
    into.uint_value = from.uint_value;
    if (from.type == Type::Float) {
      into.float_value = from.float_value;
    } else {
      into.int_value = from.type == Type::Int ? from.int_value : 0;
    }
  }

  // Copies `from` and all below it into `into`, a Null node of this tree.
  void copy(Node& into, const Node& from, bool root) {
    copy_scalar(into, from);
    switch (from.type) {
      case Type::String:
        std::construct_at(&into.string, text(from.string, root));
        break;
      case Type::Array: {
        std::construct_at(&into.elements);
        Node* items = list(into.elements, from.elements.size(), root);
        for (const Node& element : from.elements) copy(*std::construct_at(items++), element, false);
        break;
      }
      case Type::Object: {
        std::construct_at(&into.members);
        Member* items = list(into.members, from.members.size(), root);
        for (const Member& member : from.members) {
          Member* m = std::construct_at(items++);
          m->name = text(member.name, false);
          m->name_end = member.name_end;
          copy(m->value, member.value, false);
        }
        break;
      }
      default:
        break;
    }
  }

  // `into`, a Null node of this tree, as the JSON value `value`.
  void build(Node& into, const nlohmann::json& value, bool root);

 private:
  struct Block {
    Block* previous;  // the block made before this one
  };
  static constexpr std::size_t kTextPrefix = sizeof(std::uint32_t);
  static constexpr std::size_t kLongTextPrefix = sizeof(std::uint64_t) + sizeof(std::uint32_t);
  static constexpr std::size_t kListPrefix = sizeof(std::size_t);
  // Blocks grow with the tree from the smaller size to the larger; a list or string
  // larger than an eighth of the larger gets a block of its own.
  static constexpr std::size_t kMinBlock = 4096 - sizeof(Block) - 16;
  static constexpr std::size_t kMaxBlock = (std::size_t{1} << 20) - sizeof(Block) - 16;
  static constexpr std::size_t kOwnBlock = kMaxBlock / 8;
  static_assert(alignof(Node) <= alignof(Block) && alignof(Member) <= alignof(Block));
  // What a tree of records costs hangs on these: a member is a name and a node.
  static_assert(sizeof(Node) == 32 && sizeof(Member) == 48);

  static Block* new_block(std::size_t bytes, Block* previous) {
    auto* block = static_cast<Block*>(::operator new(sizeof(Block) + bytes));
    block->previous = previous;
    return block;
  }

  static void free_chain(Block* block) noexcept {
    while (block != nullptr) {
      Block* previous = block->previous;
      ::operator delete(block);
      block = previous;
    }
  }

  char* root_payload(std::size_t bytes) {
    root_block_ = new_block(bytes, nullptr);
    return reinterpret_cast<char*>(root_block_ + 1);
  }

  char* allocate(std::size_t bytes, std::size_t align) {
    const std::size_t pad = (0 - reinterpret_cast<std::uintptr_t>(top_)) & (align - 1);
    if (static_cast<std::size_t>(limit_ - top_) < pad + bytes) return allocate_slow(bytes);
    char* at = top_ + pad;
    top_ = at + bytes;
    return at;
  }

  char* allocate_slow(std::size_t bytes) {
    if (bytes > kOwnBlock) {
      chain_ = new_block(bytes, chain_);
      return reinterpret_cast<char*>(chain_ + 1);
    }
    const std::size_t size = std::max(next_block_, bytes);
    next_block_ = std::min(next_block_ * 2, kMaxBlock);
    chain_ = new_block(size, chain_);
    top_ = reinterpret_cast<char*>(chain_ + 1);  // aligned for any item
    limit_ = top_ + size;
    char* at = top_;
    top_ += bytes;
    return at;
  }

  Block* chain_ = nullptr;       // every block but the root's, the newest first
  Block* root_block_ = nullptr;  // the root's payload, until hold()
  char* top_ = nullptr;          // free room in the newest block of the chain
  char* limit_ = nullptr;
  std::size_t next_block_;
};

namespace {

constexpr std::string_view kEofList = "EOF while parsing a list";
constexpr std::string_view kEofObject = "EOF while parsing an object";
constexpr std::string_view kEofString = "EOF while parsing a string";
constexpr std::string_view kEofValue = "EOF while parsing a value";
constexpr std::string_view kExpectedColon = "expected `:`";
constexpr std::string_view kExpectedListEnd = "expected `,` or `]`";
constexpr std::string_view kExpectedObjectEnd = "expected `,` or `}`";
constexpr std::string_view kExpectedIdent = "expected ident";
constexpr std::string_view kExpectedValue = "expected value";
constexpr std::string_view kInvalidEscape = "invalid escape";
constexpr std::string_view kInvalidNumber = "invalid number";
constexpr std::string_view kNumberOutOfRange = "number out of range";
constexpr std::string_view kInvalidCodePoint = "invalid unicode code point";
constexpr std::string_view kControlCharacter =
    "control character (\\u0000-\\u001F) found while parsing a string";
constexpr std::string_view kKeyMustBeString = "key must be a string";
constexpr std::string_view kLoneSurrogate = "lone leading surrogate in hex escape";
constexpr std::string_view kTrailingComma = "trailing comma";
constexpr std::string_view kTrailingCharacters = "trailing characters";
constexpr std::string_view kEndOfHexEscape = "unexpected end of hex escape";
constexpr std::string_view kRecursionLimit = "recursion limit exceeded";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// True for a byte that can be copied into a string as it is: printable ASCII other than
// the quotation mark and the reverse solidus.
bool is_plain(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

// The first byte at or after `p` that is not plain (or `end`).
const char* scan_plain(const char* p, const char* end) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    while (end - p >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      // Each term flags the bytes of one kind in their high bit. A borrow only runs
      // towards later bytes, so the lowest flag is always a true one.
      const std::uint64_t quote = w ^ (kOnes * '"');
      const std::uint64_t backslash = w ^ (kOnes * '\\');
      const std::uint64_t flags = (w & kHigh) | ((w - kOnes * 0x20) & ~w & kHigh) |
                                  ((quote - kOnes) & ~quote & kHigh) |
                                  ((backslash - kOnes) & ~backslash & kHigh);
      if (flags != 0) return p + (std::countr_zero(flags) >> 3);
      p += 8;
    }
  }
  while (p != end && is_plain(static_cast<unsigned char>(*p))) ++p;
  return p;
}

// Called when reading a float's text reported it out of range: tells an overflow (the
// magnitude is above the largest double) from an underflow (it rounds to zero), by the
// decimal exponent of the first non-zero digit. The two cases lie hundreds of orders of
// magnitude apart, so the sign of that exponent decides.
bool magnitude_too_large(const char* p, const char* end) {
  if (p != end && *p == '-') ++p;
  std::int64_t lead = 0;  // decimal exponent of the first non-zero digit
  bool found = false;
  const char* int_start = p;
  while (p != end && is_digit(*p)) ++p;
  for (const char* q = int_start; q != p; ++q) {
    if (*q != '0') {
      lead = (p - q) - 1;
      found = true;
      break;
    }
  }
  if (p != end && *p == '.') {
    ++p;
    const char* frac_start = p;
    while (p != end && is_digit(*p)) ++p;
    for (const char* q = frac_start; !found && q != p; ++q) {
      if (*q != '0') {
        lead = -((q - frac_start) + 1);
        found = true;
      }
    }
  }
  std::int64_t exponent = 0;
  if (p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    for (; p != end && is_digit(*p); ++p) {
      // Far beyond any double's range; clamping keeps the sum from overflowing.
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (*p - '0');
    }
    if (negative) exponent = -exponent;
  }
  return lead + exponent > 0;
}

// What a parse builds: the tree of Nodes (parse_text), a JSON value
// (parse_text_to_value) or nothing at all (check_text).
struct Unbuilt {};

// Heap bytes of the parts of a JSON value, counted from above for the value reader's
// limit: each element of an array with room for the array's growth, each member of an
// object as a tree node holding its name, each container and string on the heap.
constexpr std::size_t kHeapOverhead = 16;  // per allocation
constexpr std::size_t kSlotBytes = sizeof(nlohmann::json);
constexpr std::size_t kElementBytes = 2 * kSlotBytes;
constexpr std::size_t kMemberBytes = 4 * sizeof(void*) + sizeof(std::string) + kSlotBytes + kHeapOverhead;
constexpr std::size_t kArrayBytes = sizeof(nlohmann::json::array_t) + kHeapOverhead;
constexpr std::size_t kObjectBytes = sizeof(nlohmann::json::object_t) + kHeapOverhead;
constexpr std::size_t kStringBytes = sizeof(std::string) + kHeapOverhead;
constexpr std::size_t kShortString = 15;  // held inside the string object itself

// The heap bytes of the characters of a string with room for `capacity` of them.
std::size_t characters_bytes(std::size_t capacity) {
  return capacity > kShortString ? capacity + 1 + kHeapOverhead : 0;
}

// Reads one JSON value into an `Out`. Building a JSON value, and checking (which counts
// what the value would take without building it), keep to `max_bytes`.
template <class Out>
class Parser {
  static constexpr bool kTree = std::is_same_v<Out, Node>;
  static constexpr bool kValue = std::is_same_v<Out, nlohmann::json>;
  static constexpr bool kCounted = !kTree;

 public:
  explicit Parser(std::string_view text, std::size_t max_bytes = std::numeric_limits<std::size_t>::max())
      : begin_(text.data()),
        p_(begin_),
        end_(begin_ + text.size()),
        line_start_(begin_),
        max_bytes_(max_bytes),
        builder_(kTree ? text.size() : 0) {}

  ReadResult<Out> run() {
    Out root{};
    skip_white_space();
    if (!parse_value(root, 0)) return std::unexpected(std::move(error_));
    skip_white_space();
    if (p_ != end_) {
      fail_at(p_, kTrailingCharacters);
      return std::unexpected(std::move(error_));
    }
    if constexpr (kTree) builder_.hold(root);
    return root;
  }

 private:
  // --- Positions and failures ------------------------------------------------------------

  // The position of byte `q`, which lies on the current line.
  Pos pos_of(const char* q) const {
    return Pos{line_, static_cast<std::uint32_t>(q - line_start_ + 1)};
  }

  // The position after reading every byte before `stop`, counted from the start: a line
  // feed moves to the next line, column 0.
  Pos pos_after(const char* stop) const {
    std::uint32_t line = 1;
    const char* line_start = begin_;
    const char* p = begin_;
    while (p != stop) {
      const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(stop - p));
      if (nl == nullptr) break;
      ++line;
      p = static_cast<const char*>(nl) + 1;
      line_start = p;
    }
    return Pos{line, static_cast<std::uint32_t>(stop - line_start)};
  }

  // Fails at the byte `q`, the one that reading stopped on.
  bool fail_at(const char* q, std::string_view message) {
    error_ = ReadError{std::string(message), pos_after(q + 1)};
    return false;
  }

  // Fails because the text ended; the position is that of its last byte.
  bool fail_eof(std::string_view message) {
    error_ = ReadError{std::string(message), pos_after(end_)};
    return false;
  }

  // Counts `bytes` more of the value against the limit.
  bool charge(std::size_t bytes) {
    if constexpr (!kCounted) return true;
    used_ += bytes;
    if (used_ <= max_bytes_) return true;
    error_ = ReadError{std::string(kValueTooLarge), pos_after(p_)};
    return false;
  }

  // --- What is built -----------------------------------------------------------------------

  void set_end(Out& out, const char* last) {
    if constexpr (kTree) out.end = pos_of(last);
  }

  void set_bool(Out& out, bool value) {
    if constexpr (kTree) {
      out.type = Type::Bool;
      out.boolean = value;
    } else if constexpr (kValue) {
      out = value;
    }
  }

  // An integer that fits: a non-negative one by its value, a negative one by its
  // magnitude. As in the tree, "-0" is the integer zero.
  void set_integer(Out& out, bool negative, std::uint64_t magnitude) {
    constexpr std::uint64_t kMinMagnitude = std::uint64_t{1} << 63;  // of -2^63
    const bool below_zero = negative && magnitude != 0;
    const std::int64_t signed_value = magnitude == kMinMagnitude ? std::numeric_limits<std::int64_t>::min()
                                                                 : -static_cast<std::int64_t>(magnitude);
    if constexpr (kTree) {
      out.type = Type::Int;
      if (below_zero) {
        out.negative = true;
        out.int_value = signed_value;
      } else {
        out.uint_value = magnitude;
      }
    } else if constexpr (kValue) {
      if (below_zero) {
        out = signed_value;
      } else {
        out = magnitude;
      }
    }
  }

  void set_float(Out& out, double value) {
    if constexpr (kTree) {
      out.type = Type::Float;
      out.float_value = value;
    } else if constexpr (kValue) {
      out = value;
    }
  }

  // The string that a string value is decoded into; none when nothing is built.
  std::string* begin_string(Out& out) {
    if constexpr (kValue) {
      out = std::string();
      return out.template get_ptr<std::string*>();
    } else {
      return nullptr;
    }
  }

  // --- Structure ---------------------------------------------------------------------------

  void skip_white_space() {
    while (p_ != end_) {
      const char c = *p_;
      if (c == ' ' || c == '\t' || c == '\r') {
        ++p_;
      } else if (c == '\n') {
        ++p_;
        ++line_;
        line_start_ = p_;
      } else {
        return;
      }
    }
  }

  // Reads the value starting at p_ (white space already skipped). `depth` counts the
  // arrays and objects around it.
  bool parse_value(Out& out, int depth) {
    if (p_ == end_) return fail_eof(kEofValue);
    switch (*p_) {
      case '"': {
        if constexpr (kTree) {
          std::string_view text;
          if (!read_text(text)) return false;
          out.type = Type::String;
          std::construct_at(&out.string, builder_.text(text, depth == 0));
          set_end(out, p_ - 1);
          return true;
        }
        const char* open = p_;
        std::string* text = begin_string(out);
        if (!parse_string(text)) return false;
        set_end(out, p_ - 1);
        // Unbuilt, the decoded string is counted at the length of its text.
        return charge(kStringBytes + characters_bytes(text ? text->capacity() : raw_length(open)));
      }
      case '[':
        return parse_array(out, depth);
      case '{':
        return parse_object(out, depth);
      case 't':
        if (!parse_literal("true")) return false;
        set_bool(out, true);
        set_end(out, p_ - 1);
        return true;
      case 'f':
        if (!parse_literal("false")) return false;
        set_bool(out, false);
        set_end(out, p_ - 1);
        return true;
      case 'n':
        if (!parse_literal("null")) return false;  // a new value is null already
        set_end(out, p_ - 1);
        return true;
      case '-':
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7':
      case '8':
      case '9':
        return parse_number(out);
      default:
        return fail_at(p_, kExpectedValue);
    }
  }

  bool parse_literal(std::string_view word) {
    for (const char c : word) {
      if (p_ == end_) return fail_eof(kEofValue);
      if (*p_ != c) return fail_at(p_, kExpectedIdent);
      ++p_;
    }
    return true;
  }

  // A new element at the end of the array `out`, to be read into.
  Out* add_element(Out& out, int depth) {
    if constexpr (kTree) {
      return &scratch_at(element_scratch_, depth).emplace_back();
    } else if constexpr (kValue) {
      auto& elements = *out.template get_ptr<nlohmann::json::array_t*>();
      return &elements.emplace_back();
    } else {
      return &out;
    }
  }

  bool parse_array(Out& out, int depth) {
    if (depth >= kMaxDepth) return fail_at(p_, kRecursionLimit);
    if constexpr (kTree) {
      out.type = Type::Array;
      std::construct_at(&out.elements);
    }
    if constexpr (kValue) out = nlohmann::json::array();
    if (!charge(kArrayBytes)) return false;
    ++p_;
    skip_white_space();
    if (p_ == end_) return fail_eof(kEofList);
    if (*p_ != ']') {
      for (;;) {
        if (!charge(kElementBytes)) return false;
        if (!parse_value(*add_element(out, depth), depth + 1)) return false;
        skip_white_space();
        if (p_ == end_) return fail_eof(kEofList);
        if (*p_ == ']') break;
        if (*p_ != ',') return fail_at(p_, kExpectedListEnd);
        ++p_;
        skip_white_space();
        if (p_ == end_) return fail_eof(kEofValue);
        if (*p_ == ']') return fail_at(p_, kTrailingComma);
      }
    }
    if constexpr (kTree) settle(element_scratch_, depth, out.elements);
    set_end(out, p_);
    ++p_;
    return true;
  }

  // Reads the member name at p_ and gives the value it is to be read into. A JSON value
  // holds each name once: a repeated name is read again into the same place, so the
  // later value is the one kept.
  Out* begin_member(Out& out, int depth) {
    if constexpr (kTree) {
      Member& member = scratch_at(member_scratch_, depth).emplace_back();
      std::string_view name;
      if (!read_text(name)) return nullptr;
      member.name = builder_.text(name, false);
      member.name_end = pos_of(p_ - 1);
      return &member.value;
    } else if constexpr (kValue) {
      name_.clear();
      if (!parse_string(&name_)) return nullptr;
      auto& members = *out.template get_ptr<nlohmann::json::object_t*>();
      auto [it, added] = members.try_emplace(name_);
      if (!added) {
        it->second = nullptr;
      } else if (!charge(kMemberBytes + characters_bytes(it->first.capacity()))) {
        return nullptr;
      }
      return &it->second;
    } else {
      // Unbuilt, every name counts as new.
      const char* open = p_;
      if (!parse_string(nullptr) || !charge(kMemberBytes + characters_bytes(raw_length(open)))) return nullptr;
      return &out;
    }
  }

  bool parse_object(Out& out, int depth) {
    if (depth >= kMaxDepth) return fail_at(p_, kRecursionLimit);
    if constexpr (kTree) {
      out.type = Type::Object;
      std::construct_at(&out.members);
    }
    if constexpr (kValue) out = nlohmann::json::object();
    if (!charge(kObjectBytes)) return false;
    ++p_;
    skip_white_space();
    if (p_ == end_) return fail_eof(kEofObject);
    if (*p_ != '}') {
      if (*p_ != '"') return fail_at(p_, kKeyMustBeString);
      for (;;) {
        Out* value = begin_member(out, depth);
        if (value == nullptr) return false;
        skip_white_space();
        if (p_ == end_) return fail_eof(kEofObject);
        if (*p_ != ':') return fail_at(p_, kExpectedColon);
        ++p_;
        skip_white_space();
        if (!parse_value(*value, depth + 1)) return false;
        skip_white_space();
        if (p_ == end_) return fail_eof(kEofObject);
        if (*p_ == '}') break;
        if (*p_ != ',') return fail_at(p_, kExpectedObjectEnd);
        ++p_;
        skip_white_space();
        if (p_ == end_) return fail_eof(kEofValue);
        if (*p_ == '}') return fail_at(p_, kTrailingComma);
        if (*p_ != '"') return fail_at(p_, kKeyMustBeString);
      }
    }
    if constexpr (kTree) settle(member_scratch_, depth, out.members);
    set_end(out, p_);
    ++p_;
    return true;
  }

  // The tree's containers are filled in two steps: their children are read into a
  // scratch list of their depth, then moved into a list of just their number in the
  // tree's blocks. Each depth has its own scratch list (only one container is open at a
  // depth), so reading a child never moves its siblings.
  template <class Item>
  std::vector<Item>& scratch_at(std::vector<std::vector<Item>>& scratch, int depth) {
    const auto index = static_cast<std::size_t>(depth);
    if (scratch.size() <= index) scratch.resize(index + 1);
    return scratch[index];
  }

  template <class Item>
  void settle(std::vector<std::vector<Item>>& scratch, int depth, List<Item>& into) {
    // Reading no child at a depth never made its scratch list.
    const auto index = static_cast<std::size_t>(depth);
    if (scratch.size() <= index) return;
    std::vector<Item>& read = scratch[index];
    std::uninitialized_move(read.begin(), read.end(), builder_.list(into, read.size(), depth == 0));
    // A very long list keeps no room for the next container at its depth.
    constexpr std::size_t kKeptRoom = 4096;
    if (read.capacity() > kKeptRoom) {
      std::vector<Item>().swap(read);
    } else {
      read.clear();
    }
  }

  // --- Strings -------------------------------------------------------------------------------

  // The bytes between the quotation mark at `open` and the closing one just before p_.
  std::size_t raw_length(const char* open) const { return static_cast<std::size_t>(p_ - open) - 2; }

  // Reads the string whose opening quotation mark is at p_ for the tree: `text` is its
  // bytes in the input when it holds no escape, or else its decoded bytes in `decoded_`.
  bool read_text(std::string_view& text) {
    const char* first = p_ + 1;
    bool escaped = false;
    decoded_.clear();
    if (!parse_string(&decoded_, &escaped)) return false;
    text = escaped ? std::string_view(decoded_) : std::string_view(first, static_cast<std::size_t>(p_ - 1 - first));
    return true;
  }

  // Reads the string whose opening quotation mark is at p_, decoding it into `out` unless
  // that is none, and leaves p_ after the closing one. With `escaped`, a string is decoded
  // only once an escape is found (and `escaped` set): before, its bytes are those of the text.
  bool parse_string(std::string* out, bool* escaped = nullptr) {
    ++p_;
    const char* run = p_;  // start of the bytes not yet copied to `out`
    for (;;) {
      p_ = scan_plain(p_, end_);
      if (p_ == end_) return fail_eof(kEofString);
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        if (out && (escaped == nullptr || *escaped)) out->append(run, static_cast<std::size_t>(p_ - run));
        ++p_;
        return true;
      }
      if (c == '\\') {
        if (escaped) *escaped = true;
        if (out) out->append(run, static_cast<std::size_t>(p_ - run));
        if (!parse_escape(out)) return false;
        run = p_;
      } else if (c < 0x20) {
        return fail_at(p_, kControlCharacter);
      } else if (!skip_utf8_sequence()) {
        return false;
      }
    }
  }

  // Checks the multi-byte UTF-8 sequence at p_ (whose first byte is not ASCII) and steps
  // over it. The bytes stay in the pending run and are copied with it.
  bool skip_utf8_sequence() {
    const auto* s = reinterpret_cast<const unsigned char*>(p_);
    const unsigned lead = s[0];
    std::size_t length = 0;
    unsigned low = 0x80;  // range of the second byte, narrowed for overlong forms,
    unsigned high = 0xBF; // surrogates and code points above U+10FFFF
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return fail_at(p_, kInvalidCodePoint);
    }
    const auto available = static_cast<std::size_t>(end_ - p_);
    for (std::size_t i = 1; i < length; ++i) {
      if (i >= available) return fail_eof(kEofString);
      const bool ok = i == 1 ? (s[1] >= low && s[1] <= high) : (s[i] & 0xC0) == 0x80;
      if (!ok) return fail_at(p_ + i, kInvalidCodePoint);
    }
    p_ += length;
    return true;
  }

  // Reads the escape whose reverse solidus is at p_ and leaves p_ after it.
  bool parse_escape(std::string* out) {
    ++p_;
    if (p_ == end_) return fail_eof(kEofString);
    char decoded = 0;
    switch (*p_) {
      case '"': decoded = '"'; break;
      case '\\': decoded = '\\'; break;
      case '/': decoded = '/'; break;
      case 'b': decoded = '\b'; break;
      case 'f': decoded = '\f'; break;
      case 'n': decoded = '\n'; break;
      case 'r': decoded = '\r'; break;
      case 't': decoded = '\t'; break;
      case 'u': return parse_unicode_escape(out);
      default: return fail_at(p_, kInvalidEscape);
    }
    if (out) *out += decoded;
    ++p_;
    return true;
  }

  // Reads four hexadecimal digits at p_.
  bool read_hex4(std::uint32_t& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
      if (p_ == end_) return fail_eof(kEofString);
      const int digit = text::hex_value(*p_);
      if (digit < 0) return fail_at(p_, kInvalidEscape);
      value = value * 16 + static_cast<std::uint32_t>(digit);
      ++p_;
    }
    return true;
  }

  // p_ is at the `u` of a \u escape. A code point above U+FFFF comes as a pair of
  // escapes, a high surrogate then a low one; any other use of surrogates is refused.
  bool parse_unicode_escape(std::string* out) {
    ++p_;
    std::uint32_t cp = 0;
    if (!read_hex4(cp)) return false;
    if (cp >= 0xDC00 && cp <= 0xDFFF) return fail_at(p_ - 1, kLoneSurrogate);
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      for (const char expected : {'\\', 'u'}) {
        if (p_ == end_) return fail_eof(kEofString);
        if (*p_ != expected) return fail_at(p_, kEndOfHexEscape);
        ++p_;
      }
      std::uint32_t low = 0;
      if (!read_hex4(low)) return false;
      if (low < 0xDC00 || low > 0xDFFF) return fail_at(p_ - 1, kLoneSurrogate);
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    }
    if (out) unicode::append_utf8(*out, cp);
    return true;
  }

  // --- Numbers -------------------------------------------------------------------------------

  // Steps over one or more digits at p_; the first must be there.
  bool require_digits() {
    if (p_ == end_) return fail_eof(kEofValue);
    if (!is_digit(*p_)) return fail_at(p_, kInvalidNumber);
    while (p_ != end_ && is_digit(*p_)) ++p_;
    return true;
  }

  // An integer (no fraction, no exponent) that fits 64 bits is kept exactly; anything else
  // is read from its text as the nearest double. A single leading zero ends the integer
  // part, so "01" is the number 0 followed by other text.
  bool parse_number(Out& out) {
    const char* start = p_;
    const bool negative = *p_ == '-';
    if (negative) {
      ++p_;
      if (p_ == end_) return fail_eof(kEofValue);
      if (!is_digit(*p_)) return fail_at(p_, kInvalidNumber);
    }
    std::uint64_t magnitude = 0;
    bool is_float = false;  // set as well for an integer beyond 64 bits
    if (*p_ == '0') {
      ++p_;
    } else {
      constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
      for (; p_ != end_ && is_digit(*p_); ++p_) {
        const auto digit = static_cast<std::uint64_t>(*p_ - '0');
        if (magnitude > (kMax - digit) / 10) {
          is_float = true;
        } else {
          magnitude = magnitude * 10 + digit;
        }
      }
    }
    if (p_ != end_ && *p_ == '.') {
      ++p_;
      if (!require_digits()) return false;
      is_float = true;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (!require_digits()) return false;
      is_float = true;
    }
    set_end(out, p_ - 1);

    constexpr std::uint64_t kMinMagnitude = std::uint64_t{1} << 63;  // of -2^63
    if (!is_float && (!negative || magnitude <= kMinMagnitude)) {
      set_integer(out, negative, magnitude);
      return true;
    }

    double value = 0;
    const auto [ptr, ec] = std::from_chars(start, p_, value);
    if (ec == std::errc::result_out_of_range) {
      if (magnitude_too_large(start, p_)) return fail_at(p_ - 1, kNumberOutOfRange);
      value = negative ? -0.0 : 0.0;
    } else if (ec != std::errc() || ptr != p_) {
      // Cannot happen for text that passed the grammar above.
      return fail_at(p_ - 1, kInvalidNumber);
    }
    set_float(out, value);
    return true;
  }

  const char* begin_;
  const char* p_;
  const char* end_;
  std::uint32_t line_ = 1;
  const char* line_start_;
  std::size_t max_bytes_;
  std::size_t used_ = 0;
  std::string name_;     // a member name being read, before it goes into its object
  std::string decoded_;  // a string with escapes being read, before it goes into the tree
  std::vector<std::vector<Node>> element_scratch_;    // by depth, for the tree
  std::vector<std::vector<Member>> member_scratch_;  // by depth, for the tree
  ReadError error_;
  TreeBuilder builder_;  // used for the tree only
};

}  // namespace

void Node::release() noexcept {
  if (holds_tree_) TreeBuilder::free_tree(*this);
  holds_tree_ = false;
  type = Type::Null;
  boolean = false;
  negative = false;
  uint_value = 0;
  int_value = 0;
}

// A node that holds no tree is taken field by field: it is either a scalar or, reached
// only from inside a tree, one whose payload that tree keeps.
void Node::take(Node& other) noexcept {
  TreeBuilder::copy_scalar(*this, other);
  switch (other.type) {
    case Type::String: std::construct_at(&string, other.string); break;
    case Type::Array: std::construct_at(&elements, other.elements); break;
    case Type::Object: std::construct_at(&members, other.members); break;
    default: break;
  }
  if (other.holds_tree_) {
    holds_tree_ = true;
    other.holds_tree_ = false;
    other.release();
  }
}

Node::Node(const Node& other) : int_value(0) {
  TreeBuilder builder;
  builder.copy(*this, other, true);
  builder.hold(*this);
}

Node::Node(Node&& other) noexcept : int_value(0) { take(other); }

Node& Node::operator=(const Node& other) {
  if (this != &other) {
    Node copy(other);  // before releasing: `other` may live inside this node's tree
    *this = std::move(copy);
  }
  return *this;
}

Node& Node::operator=(Node&& other) noexcept {
  if (this != &other) {
    Node moved(std::move(other));
    release();
    take(moved);
  }
  return *this;
}

std::string ReadError::text() const {
  if (!pos.has_value()) return message;
  return message + " at line " + std::to_string(pos.line) + " column " + std::to_string(pos.column);
}

ReadResult<Node> parse_text(std::string_view text) { return Parser<Node>(text).run(); }

ReadResult<nlohmann::json> parse_text_to_value(std::string_view text, std::size_t max_bytes) {
  // A check that counts comes first, so that a value past the limit is refused before any
  // of it is built: building it only to throw it away would cost the very memory the
  // limit keeps.
  if (max_bytes != std::numeric_limits<std::size_t>::max()) {
    auto counted = Parser<Unbuilt>(text, max_bytes).run();
    if (!counted) return std::unexpected(std::move(counted.error()));
  }
  return Parser<nlohmann::json>(text).run();
}

ReadResult<void> check_text(std::string_view text) {
  auto checked = Parser<Unbuilt>(text).run();
  if (!checked) return std::unexpected(std::move(checked.error()));
  return {};
}

void TreeBuilder::build(Node& into, const nlohmann::json& value, bool root) {
  using Kind = nlohmann::json::value_t;
  switch (value.type()) {
    case Kind::null:
    case Kind::discarded:
    case Kind::binary:  // never produced by parsing JSON text; no JSON counterpart
      break;
    case Kind::boolean:
      into.type = Type::Bool;
      into.boolean = value.get<bool>();
      break;
    case Kind::number_unsigned:
      into.type = Type::Int;
      into.uint_value = value.get<std::uint64_t>();
      break;
    case Kind::number_integer: {
      into.type = Type::Int;
      const auto n = value.get<std::int64_t>();
      if (n < 0) {
        into.negative = true;
        into.int_value = n;
      } else {
        into.uint_value = static_cast<std::uint64_t>(n);
      }
      break;
    }
    case Kind::number_float:
      into.type = Type::Float;
      into.float_value = value.get<double>();
      break;
    case Kind::string:
      into.type = Type::String;
      std::construct_at(&into.string, text(value.get_ref<const std::string&>(), root));
      break;
    case Kind::array: {
      into.type = Type::Array;
      std::construct_at(&into.elements);
      Node* items = list(into.elements, value.size(), root);
      for (const auto& element : value) build(*std::construct_at(items++), element, false);
      break;
    }
    case Kind::object: {
      into.type = Type::Object;
      std::construct_at(&into.members);
      Member* items = list(into.members, value.size(), root);
      for (auto it = value.begin(); it != value.end(); ++it) {
        Member* m = std::construct_at(items++);
        m->name = text(it.key(), false);
        build(m->value, it.value(), false);
      }
      break;
    }
  }
}

Node from_value(const nlohmann::json& value) {
  TreeBuilder builder;
  Node node;
  builder.build(node, value, true);
  builder.hold(node);
  return node;
}

}  // namespace tamsel::json
