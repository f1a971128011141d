/*
 * Finds a command's arguments in the call's payload and words the failures. The unsigned readers
 * go through `member`, the one place that looks a key up, and then hand the node to the JSON
 * reader with the type name its message should use. Whatever fails on the way comes back as a
 * refusal carrying the key and the command.
 */
#include "commands/call.h"


namespace tamsel::commands {

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view text) {
  std::string out = "invalid args `";
  out.append(key).append("` for command `").append(command).append("`: ").append(text);
  return out;
}

Arg<const json::Node*> Call::member(std::string_view key, bool optional) const {
  // Tested before the `std::get` below, which would throw on a bytes payload. Even an optional key
  // is refused here.
  if (std::holds_alternative<shell::Bytes>(payload_)) {
    return std::unexpected(refusal(
        key, "command " + command_ + " expected a value for key " + std::string(key) + " but the IPC call used a bytes payload"));
  }
  const json::Node& args = std::get<json::Node>(payload_);
  const json::Node* found = nullptr;
  if (args.type == json::Type::Object) {
    // The arguments are an object of named members; a name sent twice counts by its last.
    for (const json::Member& m : args.members) {
      if (m.name == key) found = &m.value;
    }
  }
  // Null counts as absent only for an optional key; for a required one the null node is returned
  // and the reader reports its type.
  if (found == nullptr || (optional && found->type == json::Type::Null)) {
    if (optional) return static_cast<const json::Node*>(nullptr);
    return std::unexpected(refusal(key, "command " + command_ + " missing required key " + std::string(key)));
  }
  // Points into `payload_`, so it is good only while this call lives.
  return found;
}

Arg<std::uint64_t> Call::unsigned_arg(std::string_view key, std::string_view word) const {
  auto node = member(key, false);
  if (!node) return std::unexpected(node.error());
  auto value = json::read_unsigned(**node, UINT64_MAX, word);
  if (!value) return std::unexpected(refusal(key, value.error().message));
  return *value;
}

Arg<std::optional<std::uint64_t>> Call::optional_unsigned_arg(std::string_view key, std::string_view word) const {
  auto node = member(key, true);
  if (!node) return std::unexpected(node.error());
  // Must come before the read, which dereferences the pointer.
  if (*node == nullptr) return std::optional<std::uint64_t>();
  auto value = json::read_unsigned(**node, UINT64_MAX, word);
  if (!value) return std::unexpected(refusal(key, value.error().message));
  return std::optional<std::uint64_t>(*value);
}

}  // namespace tamsel::commands
