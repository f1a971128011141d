// One call of the page as a command sees it, and what a command answers.
//
// A command reads its arguments from the call by key, in the order its table declares them,
// and stops at the first that fails: the failure is a `Refusal`, answered as a bare JSON
// string ("invalid args `{key}` for command `{name}`: {text}"). Its own failures are
// `AppError`s, answered as the record {"kind","message"}. A success is the result's compact
// JSON text ("null" for none).
//
// Readers by argument type (their texts are the ones the page's client expects):
//   string          arg<std::string>          "a string"
//   bool            arg<bool>                 "a boolean"
//   usize           usize(key)                "usize"  (line indexes, ranges, counts)
//   u64             u64(key)                  "u64"
//   i64             arg<std::int64_t>         "i64"    (times in milliseconds)
//   string[]        arg<std::vector<std::string>>  "a sequence", elements "a string"
//   enumeration     arg<E>                    "string or map", "unknown variant `{}`, expected {}"
//   record          arg<R>                    as the record's reader gives it
// Each has an optional form (absent or null → none): arg<std::optional<T>>,
// optional_usize(key), optional_u64(key).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/error.h"
#include "records/json_codec.h"
#include "shell/app_state.h"
#include "shell/ipc.h"

namespace tamsel::commands {

// A failure before the command's own work: its text goes to the page as a bare JSON string.
struct Refusal {
  std::string text;
  friend bool operator==(const Refusal&, const Refusal&) = default;
};

// What a command answers: the result as compact JSON text, or its failure.
using Failure = std::variant<AppError, Refusal>;
using Reply = std::expected<std::string, Failure>;

template <class T>
using Arg = std::expected<T, Refusal>;

// The result of a command encoded for the page.
inline Reply reply_null() { return std::string("null"); }
template <class T>
Reply reply_value(const T& value) {
  return json::to_compact(value);
}
template <class T>
Reply reply(const Result<T>& result) {
  if (!result) return std::unexpected(Failure(result.error()));
  if constexpr (std::is_void_v<T>) {
    return reply_null();
  } else {
    return reply_value(*result);
  }
}
inline Reply reply_error(AppError error) { return std::unexpected(Failure(std::move(error))); }
inline Reply reply_refusal(Refusal refusal) { return std::unexpected(Failure(std::move(refusal))); }

// "invalid args `{key}` for command `{command}`: {text}"
std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view text);

class Call {
 public:
  Call(std::string command, shell::Payload payload, std::string window_label, const AppHandle& app)
      : command_(std::move(command)), payload_(std::move(payload)), window_label_(std::move(window_label)),
        app_(app) {}

  const std::string& command() const { return command_; }
  // The label of the window whose page made the call ("main", "settings", "print").
  const std::string& window_label() const { return window_label_; }
  // The application handle: the shell and the managed states.
  const AppHandle& app() const { return app_; }
  AppState& state() const { return app_.state<AppState>(); }
  SelfWrites& own() const { return app_.state<SelfWrites>(); }
  ExportedFiles& exported() const { return app_.state<ExportedFiles>(); }
  PendingLinks& pending() const { return app_.state<PendingLinks>(); }
  McpServer& server() const { return app_.state<McpServer>(); }

  // The argument under `key`, read as T (an optional T for an optional argument).
  template <class T>
  Arg<T> arg(std::string_view key) const {
    auto node = member(key, is_optional_v<T>);
    if (!node) return std::unexpected(node.error());
    if (*node == nullptr) return T();  // optional and absent
    auto value = json::Codec<T>::read(**node);
    if (!value) return std::unexpected(refusal(key, value.error().message));
    return std::move(*value);
  }

  // Unsigned 64-bit arguments, named "usize" (indexes, ranges, counts) or "u64" in messages.
  Arg<std::uint64_t> usize(std::string_view key) const { return unsigned_arg(key, "usize"); }
  Arg<std::uint64_t> u64(std::string_view key) const { return unsigned_arg(key, "u64"); }
  Arg<std::optional<std::uint64_t>> optional_usize(std::string_view key) const {
    return optional_unsigned_arg(key, "usize");
  }
  Arg<std::optional<std::uint64_t>> optional_u64(std::string_view key) const {
    return optional_unsigned_arg(key, "u64");
  }

  // The refusal of `key` with the reader's text, framed as "invalid args …".
  Refusal refusal(std::string_view key, std::string_view text) const {
    return Refusal{invalid_args_text(key, command_, text)};
  }

 private:
  template <class T>
  static constexpr bool is_optional_v = json::detail::is_optional<T>::value;

  // The member named `key`: a refusal for a bytes payload or a missing required key;
  // nullptr for an optional key that is absent or null.
  Arg<const json::Node*> member(std::string_view key, bool optional) const;
  Arg<std::uint64_t> unsigned_arg(std::string_view key, std::string_view word) const;
  Arg<std::optional<std::uint64_t>> optional_unsigned_arg(std::string_view key, std::string_view word) const;

  std::string command_;
  shell::Payload payload_;
  std::string window_label_;
  AppHandle app_;
};

}  // namespace tamsel::commands
