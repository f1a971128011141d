// The registry of agent tools: one constant table of the 30 tools in catalogue order. Each
// entry carries what agents are told (name, description, input schema), the access level the
// tool needs, the arguments that name vault paths, the flags its callers look at and the
// handler that carries it out. call_tool (tools.h) runs the entries; the MCP handler lists
// them and reads their flags.
#pragma once

#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "records/enums.h"
#include "tools/tool_def.h"

namespace tamsel::cli {

// Carries out a tool: the vault of the call, the access the vault allows (never below the
// tool's level) and the arguments (any JSON value; one that is not an object has no members).
using ToolHandler = Result<nlohmann::json> (*)(const ToolEnv& env, CliAccess access, const nlohmann::json& args);

// What the callers of call_tool treat differently for a tool.
struct ToolFlags {
  // A read-and-write tool as the agent log sees it: a successful call over MCP leaves no
  // `call` event, its note writes and claims being logged as events of their own. Set for
  // exactly the tools of level readWrite.
  bool read_write = false;
  // set_status: no call of it leaves a `call` event; it logs a `status` event itself.
  bool status_line = false;
  // claim_issue: over MCP the connection's client name, when it gave one, is passed as the
  // `agent` argument in place of whatever the agent sent.
  bool agent_is_client = false;
};

// The path argument that is checked for every tool, also for one that takes none: no call
// reaches a tool with a `path` that leads out of the vault.
inline constexpr PathArg kPathArg[] = {{"path"}};

// One tool of the registry.
struct ToolEntry {
  std::string_view name;
  CliAccess level = CliAccess::ReadOnly;
  std::string_view description;
  // Builds the input schema (tool_input_schema).
  nlohmann::json (*schema)() = nullptr;
  // The arguments that name vault paths, checked in this order before the handler runs
  // (check_path_args).
  std::span<const PathArg> paths = kPathArg;
  ToolFlags flags;
  ToolHandler handler = nullptr;
};

// The 30 entries in catalogue order: the 18 base tools, then the section tools, then the
// project tools.
std::span<const ToolEntry> tool_registry();

// The entry whose name is `name` byte for byte; null when there is none.
const ToolEntry* find_tool(std::string_view name);

}  // namespace tamsel::cli
