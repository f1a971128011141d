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

#include <bit>
#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "base/text.h"
#include "base/unicode.h"

namespace tamsel::json {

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
      : begin_(text.data()), p_(begin_), end_(begin_ + text.size()), line_start_(begin_), max_bytes_(max_bytes) {}

  ReadResult<Out> run() {
    Out root{};
    skip_white_space();
    if (!parse_value(root, 0)) return std::unexpected(std::move(error_));
    skip_white_space();
    if (p_ != end_) {
      fail_at(p_, kTrailingCharacters);
      return std::unexpected(std::move(error_));
    }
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
    if constexpr (kTree) {
      out.type = Type::String;
      return &out.string;
    } else if constexpr (kValue) {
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
  Out* add_element(Out& out) {
    if constexpr (kTree) {
      return &out.elements.emplace_back();
    } else if constexpr (kValue) {
      auto& elements = *out.template get_ptr<nlohmann::json::array_t*>();
      return &elements.emplace_back();
    } else {
      return &out;
    }
  }

  bool parse_array(Out& out, int depth) {
    if (depth >= kMaxDepth) return fail_at(p_, kRecursionLimit);
    if constexpr (kTree) out.type = Type::Array;
    if constexpr (kValue) out = nlohmann::json::array();
    if (!charge(kArrayBytes)) return false;
    ++p_;
    skip_white_space();
    if (p_ == end_) return fail_eof(kEofList);
    if (*p_ != ']') {
      for (;;) {
        if (!charge(kElementBytes)) return false;
        if (!parse_value(*add_element(out), depth + 1)) return false;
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
    set_end(out, p_);
    ++p_;
    return true;
  }

  // Reads the member name at p_ and gives the value it is to be read into. A JSON value
  // holds each name once: a repeated name is read again into the same place, so the
  // later value is the one kept.
  Out* begin_member(Out& out) {
    if constexpr (kTree) {
      Member& member = out.members.emplace_back();
      if (!parse_string(&member.name)) return nullptr;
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
    if constexpr (kTree) out.type = Type::Object;
    if constexpr (kValue) out = nlohmann::json::object();
    if (!charge(kObjectBytes)) return false;
    ++p_;
    skip_white_space();
    if (p_ == end_) return fail_eof(kEofObject);
    if (*p_ != '}') {
      if (*p_ != '"') return fail_at(p_, kKeyMustBeString);
      for (;;) {
        Out* value = begin_member(out);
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
    set_end(out, p_);
    ++p_;
    return true;
  }

  // --- Strings -------------------------------------------------------------------------------

  // The bytes between the quotation mark at `open` and the closing one just before p_.
  std::size_t raw_length(const char* open) const { return static_cast<std::size_t>(p_ - open) - 2; }

  // Reads the string whose opening quotation mark is at p_, decoding it into `out` unless
  // that is none, and leaves p_ after the closing one.
  bool parse_string(std::string* out) {
    ++p_;
    const char* run = p_;  // start of the bytes not yet copied to `out`
    for (;;) {
      p_ = scan_plain(p_, end_);
      if (p_ == end_) return fail_eof(kEofString);
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        if (out) out->append(run, static_cast<std::size_t>(p_ - run));
        ++p_;
        return true;
      }
      if (c == '\\') {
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
  std::string name_;  // a member name being read, before it goes into its object
  ReadError error_;
};

}  // namespace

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

Node from_value(const nlohmann::json& value) {
  using Kind = nlohmann::json::value_t;
  Node node;
  switch (value.type()) {
    case Kind::null:
    case Kind::discarded:
    case Kind::binary:  // never produced by parsing JSON text; no JSON counterpart
      break;
    case Kind::boolean:
      node.type = Type::Bool;
      node.boolean = value.get<bool>();
      break;
    case Kind::number_unsigned:
      node.type = Type::Int;
      node.uint_value = value.get<std::uint64_t>();
      break;
    case Kind::number_integer: {
      node.type = Type::Int;
      const auto n = value.get<std::int64_t>();
      if (n < 0) {
        node.negative = true;
        node.int_value = n;
      } else {
        node.uint_value = static_cast<std::uint64_t>(n);
      }
      break;
    }
    case Kind::number_float:
      node.type = Type::Float;
      node.float_value = value.get<double>();
      break;
    case Kind::string:
      node.type = Type::String;
      node.string = value.get_ref<const std::string&>();
      break;
    case Kind::array:
      node.type = Type::Array;
      node.elements.reserve(value.size());
      for (const auto& element : value) node.elements.push_back(from_value(element));
      break;
    case Kind::object:
      node.type = Type::Object;
      node.members.reserve(value.size());
      for (auto it = value.begin(); it != value.end(); ++it) {
        node.members.push_back(Member{it.key(), Pos{}, from_value(it.value())});
      }
      break;
  }
  return node;
}

}  // namespace tamsel::json
