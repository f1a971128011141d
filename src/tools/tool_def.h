// What every agent tool module shares: the catalogue entry, the schema builder, the
// argument readers, and the check of the arguments that name vault paths.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "agents/agent_log.h"
#include "base/error.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "records/enums.h"

namespace tamsel::cli {

// One catalogue entry.
struct ToolDef {
  std::string name;
  std::string description;
  nlohmann::json inputSchema;
  CliAccess level = CliAccess::ReadOnly;
};

// {"type":"object","properties":<copy of properties>,"required":[names...]}.
nlohmann::json tool_input_schema(const nlohmann::json& properties, const std::vector<std::string>& required);

// The word agents and command-line users see for a level: "off", "read-only",
// "read & write", "full access".
std::string_view access_word(CliAccess access);

// What a tool call runs against: the vault, the clock its writes are stamped with, and how
// helper programs are started (the system's URL handler of `open_in_app`); tests put a
// stand-in there.
struct ToolEnv {
  std::filesystem::path root;
  const platform::Clock& clock;
  platform::ProgramRunner run_program = platform::run_program_and_wait;
  // The agent the calls are made for; none for the user's own command line. Its writes,
  // claims and status lines are logged under its name.
  const agent_log::AgentWriteLog* agent = nullptr;
};

// How the tools write notes: every write keeps the replaced text as a distinct version and
// is logged for the calling agent, if any.
inline vault_store::WriteOrigin tool_write_origin(const ToolEnv& env) { return {true, env.agent}; }

// An argument that names a note or folder: a call whose argument leads out of the vault is
// refused before anything else of it is looked at.
struct PathArg {
  std::string_view name;
  // The empty text names the notes root and is not checked (a folder argument).
  bool empty_is_root = false;
};

// Checks each argument of `paths` in order that is a JSON string (a non-empty one when
// empty_is_root) with resolve_in_vault; the first refusal. Members of another type are left
// for the tool to refuse.
Result<void> check_path_args(const std::filesystem::path& root, const nlohmann::json& args,
                             std::span<const PathArg> paths);

// The member `name` of `args`; null when `args` is not a JSON object or has no such member.
const nlohmann::json* arg_member(const nlohmann::json& args, std::string_view name);
// The member's text when it is a JSON string (any, including empty); none otherwise.
std::optional<std::string> string_arg(const nlohmann::json& args, std::string_view name);
// Whether the member is the JSON value true.
bool true_arg(const nlohmann::json& args, std::string_view name);
// The member's text when it is a JSON string that is not blank after trimming White_Space
// (the untrimmed text is returned); otherwise invalid_input "{name} is required".
Result<std::string> required_str_arg(const nlohmann::json& args, std::string_view name);
// The member's text when it is a JSON string (any, including empty), else "".
std::string optional_str_arg(const nlohmann::json& args, std::string_view name);
// The member's value when it is a non-negative JSON integer.
std::optional<std::uint64_t> line_arg(const nlohmann::json& args, std::string_view name);

}  // namespace tamsel::cli
