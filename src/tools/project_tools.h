// The agent tools of the project board: list_projects, list_issues, next_issue,
// claim_issue, set_issue_status, set_issue_priority, move_issue, add_decision, add_issue.
// An issue is addressed by its note, its line and the task text the agent saw; every edit
// re-checks that line before it writes. Projects and notes reached through a link that
// leads out of the vault are left out of every list and refused for every write.
#pragma once

#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/tool_def.h"

namespace tamsel::cli {

// The nine catalogue entries, in catalogue order.
std::vector<ToolDef> project_tool_descriptors();

// Runs one of the nine tools; empty when `name` is none of them.
ToolAnswer handle_project_tool(const ToolEnv& env, std::string_view name, const nlohmann::json& args);

}  // namespace tamsel::cli
