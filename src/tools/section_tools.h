// The agent tools that work on one heading section of a note: get_outline lists the
// headings, read_section gives one section, edit_section replaces, appends to or prepends
// to one section. Every answer carries the note's rev, and an edit can be guarded by it
// (expectedRev) or only previewed as a diff (dryRun).
#pragma once

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "records/enums.h"
#include "tools/tool_def.h"

namespace tamsel::cli {

// The handlers of the three tools, as the tool registry (tools.h) runs them: call_tool has
// found the tool, checked the access and kept `path` inside the vault.
Result<nlohmann::json> get_outline(const ToolEnv& env, CliAccess access, const nlohmann::json& args);
Result<nlohmann::json> read_section(const ToolEnv& env, CliAccess access, const nlohmann::json& args);
Result<nlohmann::json> edit_section(const ToolEnv& env, CliAccess access, const nlohmann::json& args);

}  // namespace tamsel::cli
