// The agent tools of the project board: list_projects, list_issues, next_issue,
// claim_issue, set_issue_status, set_issue_priority, move_issue, add_decision, add_issue.
// An issue is addressed by its note, its line and the task text the agent saw; every edit
// re-checks that line before it writes. Projects and notes reached through a link that
// leads out of the vault are left out of every list and refused for every write.
#pragma once

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "records/enums.h"
#include "tools/tool_def.h"

namespace tamsel::cli {

// The handlers of the nine tools, as the tool registry (tools.h) runs them: call_tool has
// found the tool, checked the access and kept `path` inside the vault.
Result<nlohmann::json> list_projects(const ToolEnv& env, CliAccess access, const nlohmann::json& args);
Result<nlohmann::json> list_issues(const ToolEnv& env, CliAccess access, const nlohmann::json& args);
Result<nlohmann::json> next_issue(const ToolEnv& env, CliAccess access, const nlohmann::json& args);
Result<nlohmann::json> claim_issue(const ToolEnv& env, CliAccess access, const nlohmann::json& args);
Result<nlohmann::json> set_issue_status(const ToolEnv& env, CliAccess access, const nlohmann::json& args);
Result<nlohmann::json> set_issue_priority(const ToolEnv& env, CliAccess access, const nlohmann::json& args);
Result<nlohmann::json> move_issue(const ToolEnv& env, CliAccess access, const nlohmann::json& args);
Result<nlohmann::json> add_decision(const ToolEnv& env, CliAccess access, const nlohmann::json& args);
Result<nlohmann::json> add_issue(const ToolEnv& env, CliAccess access, const nlohmann::json& args);

}  // namespace tamsel::cli
