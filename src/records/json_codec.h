// Typed reading and writing of records, enumerations and scalars as JSON.
//
// Each type gets a Codec with read (from a Node of JSON text or of a JSON value), write
// (compact or pretty text through a Writer) and to_value (an nlohmann::json, whose objects
// hold their members in name order). Records describe their members once, in
// RecordTraits, and the codec derives all three from that list; enumerations list their
// strings in EnumNames. Reading follows one set of rules for every record: members matched
// by exact name, undeclared ones skipped, a repeated declared member refused, absent ones
// defaulted (records with defaults), null for optionals, and the array form.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/json_text.h"
#include "records/json_writer.h"

namespace tamsel::json {

template <class T>
struct Codec;

// --- Messages ----------------------------------------------------------------------------

// How a message names a value: "null", "boolean `true`", "integer `5`",
// "floating point `1.5`", "string \"x\"", "sequence", "map".
std::string describe(const Node& node);
ReadError error_at(const Node& node, std::string message);
ReadError invalid_type(const Node& node, std::string_view expected);
ReadError invalid_value(const Node& node, std::string_view expected);

// --- Scalars -------------------------------------------------------------------------------

template <>
struct Codec<bool> {
  static ReadResult<bool> read(const Node& node);
  static void write(Writer& w, bool v) { w.boolean(v); }
  static nlohmann::json to_value(bool v) { return v; }
};

template <>
struct Codec<std::string> {
  static ReadResult<std::string> read(const Node& node);
  static void write(Writer& w, const std::string& v) { w.string(v); }
  static nlohmann::json to_value(const std::string& v) { return v; }
};

// Reads an unsigned integer of at most `max`, naming the type ("u16") in messages.
ReadResult<std::uint64_t> read_unsigned(const Node& node, std::uint64_t max, std::string_view type);
ReadResult<std::int64_t> read_signed(const Node& node, std::int64_t min, std::int64_t max,
                                     std::string_view type);

template <class T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
struct Codec<T> {
  static constexpr std::string_view type_name() {
    if constexpr (std::is_unsigned_v<T>) {
      if constexpr (sizeof(T) == 1) return "u8";
      if constexpr (sizeof(T) == 2) return "u16";
      if constexpr (sizeof(T) == 4) return "u32";
      if constexpr (sizeof(T) == 8) return "u64";
    } else {
      if constexpr (sizeof(T) == 1) return "i8";
      if constexpr (sizeof(T) == 2) return "i16";
      if constexpr (sizeof(T) == 4) return "i32";
      if constexpr (sizeof(T) == 8) return "i64";
    }
  }
  static ReadResult<T> read(const Node& node) {
    if constexpr (std::is_unsigned_v<T>) {
      auto v = read_unsigned(node, std::numeric_limits<T>::max(), type_name());
      if (!v) return std::unexpected(v.error());
      return static_cast<T>(*v);
    } else {
      auto v = read_signed(node, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), type_name());
      if (!v) return std::unexpected(v.error());
      return static_cast<T>(*v);
    }
  }
  static void write(Writer& w, T v) {
    if constexpr (std::is_unsigned_v<T>) {
      w.uint(v);
    } else {
      w.sint(v);
    }
  }
  static nlohmann::json to_value(T v) { return v; }
};

template <>
struct Codec<double> {
  static ReadResult<double> read(const Node& node);
  static void write(Writer& w, double v) { w.number(v); }
  // Non-finite values have no JSON form.
  static nlohmann::json to_value(double v);
};

// A value kept as it came (tool arguments, pass-through members).
template <>
struct Codec<nlohmann::json> {
  static ReadResult<nlohmann::json> read(const Node& node);
  static void write(Writer& w, const nlohmann::json& v);
  static nlohmann::json to_value(const nlohmann::json& v) { return v; }
};

// --- Containers ----------------------------------------------------------------------------

template <class T>
struct Codec<std::optional<T>> {
  static ReadResult<std::optional<T>> read(const Node& node) {
    if (node.type == Type::Null) return std::optional<T>();
    auto v = Codec<T>::read(node);
    if (!v) return std::unexpected(v.error());
    return std::optional<T>(std::move(*v));
  }
  static void write(Writer& w, const std::optional<T>& v) {
    if (v) {
      Codec<T>::write(w, *v);
    } else {
      w.null();
    }
  }
  static nlohmann::json to_value(const std::optional<T>& v) {
    return v ? Codec<T>::to_value(*v) : nlohmann::json(nullptr);
  }
};

template <class T>
struct Codec<std::vector<T>> {
  static ReadResult<std::vector<T>> read(const Node& node) {
    if (node.type != Type::Array) return std::unexpected(invalid_type(node, "a sequence"));
    std::vector<T> out;
    out.reserve(node.elements.size());
    for (const Node& e : node.elements) {
      auto v = Codec<T>::read(e);
      if (!v) return std::unexpected(v.error());
      out.push_back(std::move(*v));
    }
    return out;
  }
  static void write(Writer& w, const std::vector<T>& v) {
    w.begin_array();
    for (const T& e : v) Codec<T>::write(w, e);
    w.end_array();
  }
  static nlohmann::json to_value(const std::vector<T>& v) {
    nlohmann::json out = nlohmann::json::array();
    for (const T& e : v) out.push_back(Codec<T>::to_value(e));
    return out;
  }
};

// A map from text keys; when JSON text repeats a key, the later value wins.
template <class T>
struct Codec<std::map<std::string, T>> {
  static ReadResult<std::map<std::string, T>> read(const Node& node) {
    if (node.type != Type::Object) return std::unexpected(invalid_type(node, "a map"));
    std::map<std::string, T> out;
    for (const Member& m : node.members) {
      auto v = Codec<T>::read(m.value);
      if (!v) return std::unexpected(v.error());
      out.insert_or_assign(std::string(m.name), std::move(*v));
    }
    return out;
  }
  static void write(Writer& w, const std::map<std::string, T>& v) {
    w.begin_object();
    for (const auto& [k, e] : v) {
      w.key(k);
      Codec<T>::write(w, e);
    }
    w.end_object();
  }
  static nlohmann::json to_value(const std::map<std::string, T>& v) {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [k, e] : v) out[k] = Codec<T>::to_value(e);
    return out;
  }
};

// --- Enumerations ----------------------------------------------------------------------------

// Specialise with `static constexpr std::array<std::string_view, N> names` in variant order;
// the enumeration's values must be 0..N-1 in that order.
template <class E>
struct EnumNames;

template <class E>
concept Enumeration = std::is_enum_v<E> && requires { EnumNames<E>::names; };

// "unknown variant `x`, expected one of `a`, `b`, `c`" (or "`a` or `b`", or "`a`").
std::string unknown_variant_message(std::string_view text, std::span<const std::string_view> names);
// Reads a variant as a string, or as an object with one member whose value is null.
ReadResult<std::size_t> read_variant_index(const Node& node, std::span<const std::string_view> names);

template <Enumeration E>
constexpr std::string_view to_string(E e) {
  return EnumNames<E>::names[static_cast<std::size_t>(e)];
}

template <Enumeration E>
std::optional<E> enum_from_string(std::string_view text) {
  const auto& names = EnumNames<E>::names;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == text) return static_cast<E>(i);
  }
  return std::nullopt;
}

template <Enumeration E>
struct Codec<E> {
  static ReadResult<E> read(const Node& node) {
    auto i = read_variant_index(node, EnumNames<E>::names);
    if (!i) return std::unexpected(i.error());
    return static_cast<E>(*i);
  }
  static void write(Writer& w, E e) { w.string(to_string(e)); }
  static nlohmann::json to_value(E e) { return std::string(to_string(e)); }
};

// --- Records ---------------------------------------------------------------------------------

enum FieldFlag : unsigned {
  kOmitWhenAbsent = 1,  // an absent optional is not written at all (no name, no null)
  kNeverWritten = 2,    // read for compatibility, never written
};

template <class T, class M>
struct Field {
  using Record = T;
  using Type = M;
  std::string_view name;
  M T::*member;
  unsigned flags = 0;
};

template <class T, class M>
constexpr Field<T, M> field(std::string_view name, M T::*member, unsigned flags = 0) {
  return Field<T, M>{name, member, flags};
}

// Specialise with `static constexpr std::string_view name` (for messages: "struct Name"),
// `static constexpr bool has_defaults` (absent members keep the value of a
// default-constructed record) and `static constexpr auto fields = std::tuple{field(...)...}`
// in declared order.
template <class T>
struct RecordTraits;

template <class T>
concept Record = requires { RecordTraits<T>::fields; };

namespace detail {

template <class M>
struct is_optional : std::false_type {};
template <class M>
struct is_optional<std::optional<M>> : std::true_type {};

ReadError missing_field(const Node& object, std::string_view name);
ReadError duplicate_field(const Member& member);
ReadError short_array(const Node& array, std::string_view record, std::size_t fields);
ReadError long_array(const Node& array);

template <class T>
ReadResult<T> read_record(const Node& node) {
  using Traits = RecordTraits<T>;
  constexpr auto& fields = Traits::fields;
  constexpr std::size_t count = std::tuple_size_v<std::decay_t<decltype(fields)>>;
  T out{};
  std::optional<ReadError> failure;

  if (node.type == Type::Object) {
    std::array<bool, count> seen{};
    for (const Member& m : node.members) {
      std::size_t index = 0;
      bool matched = false;
      std::apply(
          [&](const auto&... f) {
            (([&] {
               if (matched || f.name != m.name) {
                 ++index;
                 return;
               }
               matched = true;
               if (seen[index]) {
                 failure = duplicate_field(m);
                 return;
               }
               seen[index] = true;
               using M = typename std::decay_t<decltype(f)>::Type;
               auto v = Codec<M>::read(m.value);
               if (!v) {
                 failure = v.error();
                 return;
               }
               out.*(f.member) = std::move(*v);
             }()),
             ...);
          },
          fields);
      if (failure) return std::unexpected(*failure);
    }
    std::size_t index = 0;
    std::apply(
        [&](const auto&... f) {
          (([&] {
             using M = typename std::decay_t<decltype(f)>::Type;
             if (!failure && !seen[index] && !is_optional<M>::value && !Traits::has_defaults) {
               failure = missing_field(node, f.name);
             }
             ++index;
           }()),
           ...);
        },
        fields);
    if (failure) return std::unexpected(*failure);
    return out;
  }

  if (node.type == Type::Array) {
    const std::size_t n = node.elements.size();
    if (n > count) return std::unexpected(long_array(node));
    if (n < count && !Traits::has_defaults) {
      return std::unexpected(short_array(node, Traits::name, count));
    }
    std::size_t index = 0;
    std::apply(
        [&](const auto&... f) {
          (([&] {
             if (!failure && index < n) {
               using M = typename std::decay_t<decltype(f)>::Type;
               auto v = Codec<M>::read(node.elements[index]);
               if (v) {
                 out.*(f.member) = std::move(*v);
               } else {
                 failure = v.error();
               }
             }
             ++index;
           }()),
           ...);
        },
        fields);
    if (failure) return std::unexpected(*failure);
    return out;
  }

  return std::unexpected(invalid_type(node, "struct " + std::string(Traits::name)));
}

template <class T>
void write_record(Writer& w, const T& record) {
  w.begin_object();
  std::apply(
      [&](const auto&... f) {
        (([&] {
           using M = typename std::decay_t<decltype(f)>::Type;
           if (f.flags & kNeverWritten) return;
           if constexpr (is_optional<M>::value) {
             if ((f.flags & kOmitWhenAbsent) && !(record.*(f.member))) return;
           }
           w.key(f.name);
           Codec<M>::write(w, record.*(f.member));
         }()),
         ...);
      },
      RecordTraits<T>::fields);
  w.end_object();
}

template <class T>
nlohmann::json record_to_value(const T& record) {
  nlohmann::json out = nlohmann::json::object();
  std::apply(
      [&](const auto&... f) {
        (([&] {
           using M = typename std::decay_t<decltype(f)>::Type;
           if (f.flags & kNeverWritten) return;
           if constexpr (is_optional<M>::value) {
             if ((f.flags & kOmitWhenAbsent) && !(record.*(f.member))) return;
           }
           out[std::string(f.name)] = Codec<M>::to_value(record.*(f.member));
         }()),
         ...);
      },
      RecordTraits<T>::fields);
  return out;
}

}  // namespace detail

template <Record T>
struct Codec<T> {
  static ReadResult<T> read(const Node& node) { return detail::read_record<T>(node); }
  static void write(Writer& w, const T& v) { detail::write_record(w, v); }
  static nlohmann::json to_value(const T& v) { return detail::record_to_value(v); }
};

// --- Entry points ----------------------------------------------------------------------------

template <class T>
ReadResult<T> read_text(std::string_view text) {
  auto node = parse_text(text);
  if (!node) return std::unexpected(node.error());
  return Codec<T>::read(*node);
}

template <class T>
ReadResult<T> read_value(const nlohmann::json& value) {
  return Codec<T>::read(from_value(value));
}

template <class T>
std::string to_compact(const T& v) {
  Writer w(Writer::Layout::Compact);
  Codec<T>::write(w, v);
  return w.take();
}

template <class T>
std::string to_pretty(const T& v) {
  Writer w(Writer::Layout::Pretty);
  Codec<T>::write(w, v);
  return w.take();
}

template <class T>
nlohmann::json to_value(const T& v) {
  return Codec<T>::to_value(v);
}

// A JSON value as text: pretty for agents and the command line, compact elsewhere.
std::string value_to_pretty(const nlohmann::json& value);
std::string value_to_compact(const nlohmann::json& value);

}  // namespace tamsel::json
