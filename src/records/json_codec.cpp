/*
 * Holds the parts of the JSON codec that need no templates: readers that turn parsed nodes into
 * C++ values, conversion between nodes, nlohmann values and text, and the wording of read errors.
 * A reader checks the node's type first and its range second, and returns a failure as
 * std::unexpected with a message and a position instead of throwing. Enumerations are read as an
 * index into a list of names. The helpers in detail word the errors about a record's fields.
 */
#include "records/json_codec.h"

#include <cmath>

namespace tamsel::json {

// Words a node for the "invalid type" and "invalid value" messages. Scalars show their content,
// while arrays and objects are named only by kind, which keeps messages short for large input.
std::string describe(const Node& node) {
  switch (node.type) {
    case Type::Null: return "null";
    case Type::Bool: return node.boolean ? "boolean `true`" : "boolean `false`";
    case Type::Int:
      // The negative flag tells which of the two integer members holds the number.
      return "integer `" + (node.negative ? std::to_string(node.int_value) : std::to_string(node.uint_value)) + "`";
    case Type::Float: return "floating point `" + format_float(node.float_value) + "`";
    case Type::String: {
      std::string out = "string ";
      append_string(out, node.string);
      return out;
    }
    case Type::Array: return "sequence";
    case Type::Object: return "map";
  }
  return "null";
}

// The position is the end of the node, so an error points just behind the value it is about.
ReadError error_at(const Node& node, std::string message) { return ReadError{std::move(message), node.end}; }

// For a node of the wrong kind, such as "invalid type: boolean `true`, expected a string".
// invalid_value below is for the right kind with a content that can't be accepted.
ReadError invalid_type(const Node& node, std::string_view expected) {
  return error_at(node, "invalid type: " + describe(node) + ", expected " + std::string(expected));
}

ReadError invalid_value(const Node& node, std::string_view expected) {
  return error_at(node, "invalid value: " + describe(node) + ", expected " + std::string(expected));
}

ReadResult<bool> Codec<bool>::read(const Node& node) {
  if (node.type != Type::Bool) return std::unexpected(invalid_type(node, "a boolean"));
  return node.boolean;
}

ReadResult<std::string> Codec<std::string>::read(const Node& node) {
  if (node.type != Type::String) return std::unexpected(invalid_type(node, "a string"));
  return std::string(node.string);
}

// With a max of 255, the integer 300 is an invalid value, while a Float node is an invalid type
// even if it is a whole number.
ReadResult<std::uint64_t> read_unsigned(const Node& node, std::uint64_t max, std::string_view type) {
  if (node.type != Type::Int) return std::unexpected(invalid_type(node, type));
  // The sign is tested first because uint_value doesn't hold the number when negative is set.
  if (node.negative || node.uint_value > max) return std::unexpected(invalid_value(node, type));
  return node.uint_value;
}

// Expects min to be at most zero and max at least zero: a negative number is compared only with
// min, any other only with max.
ReadResult<std::int64_t> read_signed(const Node& node, std::int64_t min, std::int64_t max, std::string_view type) {
  if (node.type != Type::Int) return std::unexpected(invalid_type(node, type));
  if (node.negative) {
    if (node.int_value < min) return std::unexpected(invalid_value(node, type));
    return node.int_value;
  }
  // Comparing as unsigned keeps numbers above the signed 64-bit range from wrapping; once past
  // this check the cast below fits.
  if (node.uint_value > static_cast<std::uint64_t>(max)) return std::unexpected(invalid_value(node, type));
  return static_cast<std::int64_t>(node.uint_value);
}

ReadResult<double> Codec<double>::read(const Node& node) {
  switch (node.type) {
    case Type::Float: return node.float_value;
    // Integers are accepted as doubles; beyond 2^53 they may be rounded to the nearest one.
    case Type::Int: return node.negative ? static_cast<double>(node.int_value) : static_cast<double>(node.uint_value);
    default: return std::unexpected(invalid_type(node, "f64"));
  }
}

nlohmann::json Codec<double>::to_value(double v) {
  // JSON has no form for NaN or infinity, so both become null.
  if (!std::isfinite(v)) return nullptr;
  return v;
}

namespace {

// Recurses once per nesting level, copying the node tree into a value.
nlohmann::json node_to_value(const Node& node) {
  switch (node.type) {
    case Type::Null: return nullptr;
    case Type::Bool: return node.boolean;
    case Type::Int:
      // Kept apart from the unsigned return so that each number keeps its own type; an integer
      // above the signed range would not survive as std::int64_t.
      if (node.negative) return node.int_value;
      return node.uint_value;
    case Type::Float: return node.float_value;
    case Type::String: return node.string.view();
    case Type::Array: {
      nlohmann::json out = nlohmann::json::array();
      for (const Node& e : node.elements) out.push_back(node_to_value(e));
      return out;
    }
    case Type::Object: {
      // As when text becomes a JSON value: a repeated name keeps the later value.
      nlohmann::json out = nlohmann::json::object();
      for (const Member& m : node.members) out[m.name.view()] = node_to_value(m.value);
      return out;
    }
  }
  return nullptr;
}

// Walks a value recursively and sends it to the writer, which decides the layout. Object members
// come out in the value's own order, by name for the default nlohmann type.
void write_json_value(Writer& w, const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded: w.null(); break;
    case nlohmann::json::value_t::boolean: w.boolean(v.get<bool>()); break;
    case nlohmann::json::value_t::number_integer: w.sint(v.get<std::int64_t>()); break;
    case nlohmann::json::value_t::number_unsigned: w.uint(v.get<std::uint64_t>()); break;
    case nlohmann::json::value_t::number_float: w.number(v.get<double>()); break;
    case nlohmann::json::value_t::string: w.string(v.get_ref<const std::string&>()); break;
    // Binary data has no JSON text form and is written as null.
    case nlohmann::json::value_t::binary: w.null(); break;
    case nlohmann::json::value_t::array:
      w.begin_array();
      for (const auto& e : v) write_json_value(w, e);
      w.end_array();
      break;
    case nlohmann::json::value_t::object:
      w.begin_object();
      for (const auto& [k, e] : v.items()) {
        w.key(k);
        write_json_value(w, e);
      }
      w.end_object();
      break;
  }
}

}  // namespace

// Succeeds for every node type, as each has a matching JSON value.
ReadResult<nlohmann::json> Codec<nlohmann::json>::read(const Node& node) { return node_to_value(node); }

void Codec<nlohmann::json>::write(Writer& w, const nlohmann::json& v) { write_json_value(w, v); }

std::string value_to_pretty(const nlohmann::json& value) {
  Writer w(Writer::Layout::Pretty);
  write_json_value(w, value);
  return w.take();
}

std::string value_to_compact(const nlohmann::json& value) {
  Writer w(Writer::Layout::Compact);
  write_json_value(w, value);
  return w.take();
}

// The wording depends on the count: "expected `folder` or `note`" for two names, "expected one of
// `pdf`, `html`, `clipboard`" for three.
std::string unknown_variant_message(std::string_view text, std::span<const std::string_view> names) {
  std::string out = "unknown variant `" + std::string(text) + "`, expected ";
  if (names.size() == 1) return out + "`" + std::string(names[0]) + "`";
  if (names.size() == 2) return out + "`" + std::string(names[0]) + "` or `" + std::string(names[1]) + "`";
  out += "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) out += ", ";
    out += "`" + std::string(names[i]) + "`";
  }
  return out;
}

// Accepts a variant as a string or as a map with a single key whose value is null: for
// IssueStatus, both "doing" and {"doing":null} give 1.
ReadResult<std::size_t> read_variant_index(const Node& node, std::span<const std::string_view> names) {
  // The position is passed in because a name may be the node itself or a key inside it, and the
  // error should point at the name.
  auto by_name = [&](std::string_view text, Pos pos) -> ReadResult<std::size_t> {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == text) return i;
    }
    return std::unexpected(ReadError{unknown_variant_message(text, names), pos});
  };
  if (node.type == Type::String) return by_name(node.string, node.end);
  if (node.type == Type::Object) {
    // Refuses empty maps too, so members[0] below exists.
    if (node.members.size() != 1) {
      return std::unexpected(error_at(node, "invalid value: map, expected map with a single key"));
    }
    const Member& m = node.members[0];
    auto index = by_name(m.name, m.name_end);
    // An unknown name is reported before the value is looked at.
    if (!index) return index;
    // These variants carry no data, so anything but null after the name is an error.
    if (m.value.type != Type::Null) return std::unexpected(invalid_type(m.value, "unit"));
    return index;
  }
  return std::unexpected(invalid_type(node, "string or map"));
}

namespace detail {

// Points at the end of the object, where it is certain that the field didn't come.
ReadError missing_field(const Node& object, std::string_view name) {
  return error_at(object, "missing field `" + std::string(name) + "`");
}

// Points behind the repeated name itself, not at the end of the object.
ReadError duplicate_field(const Member& member) {
  return ReadError{"duplicate field `" + std::string(member.name) + "`", member.name_end};
}

// For a record given as an array with too few elements: five for ProjectSummary gives "invalid
// length 5, expected struct ProjectSummary with 6 elements".
ReadError short_array(const Node& array, std::string_view record, std::size_t fields) {
  return error_at(array, "invalid length " + std::to_string(array.elements.size()) + ", expected struct " +
                             std::string(record) + " with " + std::to_string(fields) + " elements");
}

// The length reported is the full element count, not the surplus.
ReadError long_array(const Node& array) {
  return error_at(array,
                  "invalid length " + std::to_string(array.elements.size()) + ", expected fewer elements in array");
}

}  // namespace detail

}  // namespace tamsel::json
