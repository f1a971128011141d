/*
 * Reads members of a tool call's JSON arguments, builds the schema objects and level words that
 * describe tools, and refuses path arguments that leave the vault. The readers look a member up
 * through arg_member, so arguments that are not an object behave like an empty one. They treat a
 * member of the wrong type as missing, which only required_str_arg turns into an error.
 */
#include "tools/tool_def.h"

#include "base/unicode.h"
#include "vault_store/paths.h"

namespace tamsel::cli {

std::string_view access_word(CliAccess access) {
  switch (access) {
    case CliAccess::Off: return "off";
    case CliAccess::ReadOnly: return "read-only";
    case CliAccess::ReadWrite: return "read & write";
    case CliAccess::Full: return "full access";
  }
  return "off";
}

nlohmann::json tool_input_schema(const nlohmann::json& properties, const std::vector<std::string>& required) {
  nlohmann::json names = nlohmann::json::array();
  for (const std::string& n : required) names.push_back(n);
  return nlohmann::json{{"type", "object"}, {"properties", properties}, {"required", std::move(names)}};
}

// The pointer leads into args and must not be used after args is changed or destroyed. A member
// whose value is JSON null gives a pointer, not nullptr.
const nlohmann::json* arg_member(const nlohmann::json& args, std::string_view name) {
  if (!args.is_object()) return nullptr;
  const auto it = args.find(name);
  return it == args.end() ? nullptr : &*it;
}

Result<void> check_path_args(const std::filesystem::path& root, const nlohmann::json& args,
                             std::span<const PathArg> paths) {
  for (const PathArg& path : paths) {
    const nlohmann::json* v = arg_member(args, path.name);
    // With {"path": 3} the check passes here, and the handler's required_str_arg then answers
    // "path is required".
    if (v == nullptr || !v->is_string()) continue;
    const auto& rel = v->get_ref<const std::string&>();
    if (path.empty_is_root && rel.empty()) continue;
    if (auto inside = vault_store::resolve_in_vault(root, rel); !inside) return fail(inside.error());
  }
  return {};
}

// Keeps missing apart from empty, which edit_section needs: content "" empties a section, while a
// replace without content is refused.
std::optional<std::string> string_arg(const nlohmann::json& args, std::string_view name) {
  const nlohmann::json* v = arg_member(args, name);
  if (v == nullptr || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

bool true_arg(const nlohmann::json& args, std::string_view name) {
  const nlohmann::json* v = arg_member(args, name);
  return v != nullptr && v->is_boolean() && v->get<bool>();
}

Result<std::string> required_str_arg(const nlohmann::json& args, std::string_view name) {
  const nlohmann::json* v = arg_member(args, name);
  if (v != nullptr && v->is_string()) {
    const auto& text = v->get_ref<const std::string&>();
    if (!unicode::is_blank(text)) return text;
  }
  return fail(AppError::invalid_input(std::string(name) + " is required"));
}

std::string optional_str_arg(const nlohmann::json& args, std::string_view name) {
  const nlohmann::json* v = arg_member(args, name);
  if (v != nullptr && v->is_string()) return v->get<std::string>();
  return {};
}

std::optional<std::uint64_t> line_arg(const nlohmann::json& args, std::string_view name) {
  const nlohmann::json* v = arg_member(args, name);
  if (v == nullptr) return std::nullopt;
  if (v->is_number_unsigned()) return v->get<std::uint64_t>();
  // Takes integers stored as signed, such as one built from a C++ int. Unsigned values are handled
  // first, because is_number_integer holds for them too and one above the int64 maximum would turn
  // negative here.
  if (v->is_number_integer() && v->get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(v->get<std::int64_t>());
  return std::nullopt;
}

}  // namespace tamsel::cli
