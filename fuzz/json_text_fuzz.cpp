// Fuzzes the strict JSON text reader with arbitrary bytes.
//
// Besides crashes and sanitizer reports, it aborts when a successful read breaks what the
// reader promises:
// - every string and member name is valid UTF-8;
// - every position lies inside the text and points at the value's last byte (the closing
//   quotation mark, bracket or brace, the last character of a literal or number);
// - arrays and objects nest at most kMaxDepth deep;
// and when the reader disagrees with nlohmann::json on the same bytes: both must accept
// the same texts and, once repeated member names keep their later value, read the same
// document, as must a copy of the tree. That comparison leaves out what nlohmann::json
// does differently on purpose: it has no depth limit, reads an overflowing float as
// infinity, skips a byte order mark and takes a NUL byte between tokens for the end of
// the text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/json_text.h"

namespace {

using tamsel::json::Node;
using tamsel::json::Pos;
using tamsel::json::Type;

[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "json_text_fuzz: %s\n", what);
  std::abort();
}

// A validator of its own, written plainly, so that it shares no code with the reader.
bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::uint32_t cp = 0;
    std::size_t n = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      n = 1;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      n = 2;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      n = 3;
    } else {
      return false;
    }
    if (i + n >= s.size()) return false;  // the sequence runs past the end
    for (std::size_t k = 1; k <= n; ++k) {
      const auto b = static_cast<unsigned char>(s[i + k]);
      if ((b & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (b & 0x3F);
    }
    const std::uint32_t min[] = {0, 0x80, 0x800, 0x10000};
    if (cp < min[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

class Checker {
 public:
  explicit Checker(std::string_view text) : text_(text) {
    line_starts_.push_back(0);
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n') line_starts_.push_back(i + 1);
    }
  }

  void check(const Node& node, int depth) const {
    switch (node.type) {
      case Type::Null:
        expect_last_byte(node.end, "l");
        break;
      case Type::Bool:
        expect_last_byte(node.end, "e");
        break;
      case Type::Int:
      case Type::Float:
        expect_last_byte(node.end, "0123456789");
        break;
      case Type::String:
        if (!valid_utf8(node.string)) fault("string is not valid UTF-8");
        expect_last_byte(node.end, "\"");
        break;
      case Type::Array:
        if (depth >= tamsel::json::kMaxDepth) fault("array nested too deep");
        expect_last_byte(node.end, "]");
        for (const Node& element : node.elements) check(element, depth + 1);
        break;
      case Type::Object:
        if (depth >= tamsel::json::kMaxDepth) fault("object nested too deep");
        expect_last_byte(node.end, "}");
        for (const auto& member : node.members) {
          if (!valid_utf8(member.name)) fault("member name is not valid UTF-8");
          expect_last_byte(member.name_end, "\"");
          check(member.value, depth + 1);
        }
        break;
    }
  }

 private:
  void expect_last_byte(Pos pos, std::string_view allowed) const {
    if (pos.line == 0 || pos.line > line_starts_.size() || pos.column == 0) fault("position outside the text");
    const std::size_t offset = line_starts_[pos.line - 1] + pos.column - 1;
    const std::size_t line_end =
        pos.line < line_starts_.size() ? line_starts_[pos.line] - 1 : text_.size();
    if (offset >= line_end) fault("position beyond the end of its line");
    if (allowed.find(text_[offset]) == std::string_view::npos) fault("position is not at the value's last byte");
  }

  std::string_view text_;
  std::vector<std::size_t> line_starts_;
};

// The document as nlohmann::json, a repeated member name keeping its later value.
nlohmann::json to_library_value(const Node& node) {
  switch (node.type) {
    case Type::Null:
      return nullptr;
    case Type::Bool:
      return node.boolean;
    case Type::Int:
      if (node.negative) return node.int_value;
      return node.uint_value;
    case Type::Float:
      return node.float_value;
    case Type::String:
      return node.string.view();
    case Type::Array: {
      auto array = nlohmann::json::array();
      for (const Node& element : node.elements) array.push_back(to_library_value(element));
      return array;
    }
    case Type::Object: {
      auto object = nlohmann::json::object();
      for (const auto& member : node.members) object[member.name.view()] = to_library_value(member.value);
      return object;
    }
  }
  return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto result = tamsel::json::parse_text(text);
  if (result.has_value()) {
    Checker(text).check(*result, 0);
  } else if (result.error().message.empty() || !result.error().pos.has_value()) {
    fault("failure without message or position");
  }

  if (text.find('\0') != std::string_view::npos || text.starts_with("\xEF\xBB\xBF")) return 0;
  const auto library = nlohmann::json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (!result.has_value()) {
    const auto& message = result.error().message;
    const bool own_limit = message == "recursion limit exceeded" || message == "number out of range";
    if (!library.is_discarded() && !own_limit) fault("refused a text that nlohmann::json reads");
    return 0;
  }
  if (library.is_discarded()) fault("read a text that nlohmann::json refuses");
  if (to_library_value(*result) != library) fault("read a different document than nlohmann::json");
  const Node copy = *result;  // in blocks of its own
  if (to_library_value(copy) != library) fault("a copy of the tree reads a different document");
  return 0;
}
