// The agent tool catalogue and its dispatcher, the one door through which the command line
// and both MCP transports run a tool.
//
// call_tool finds the tool, applies the vault's access level, keeps a string `path`
// argument inside the vault on disk, offers the call to the section tools and then to the
// project tools, and otherwise runs one of the 18 base tools here (the note operations
// through agent_tools). It answers a JSON value, whose objects print their members in name
// order, or an AppError that the callers show in its display form.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/tool_def.h"
#include "base/error.h"
#include "records/enums.h"
#include "records/vault_records.h"

namespace tamsel::cli {

// The 30 entries: the 18 base tools, then the section tools, then the project tools. Built
// anew on every call.
std::vector<ToolDef> tool_catalogue();

// The same catalogue, built once for the process: it never changes, and building it with
// every schema is most of the cost of a small tool call.
const std::vector<ToolDef>& shared_tool_catalogue();

// Runs the tool `name` with `args` in the vault of `env` under `access`. Refusals, in the
// order checked: InvalidInput "unknown tool: {}", the access-is-off message, the
// level-too-low message; the path check's InvalidPath; then the tool's own errors.
Result<nlohmann::json> call_tool(const ToolEnv& env, CliAccess access, std::string_view name,
                                 const nlohmann::json& args);

// call_tool's answer in the pretty layout in which agents and the command line see it
// (value_to_pretty of its value), or its error. The listings that grow with the vault,
// list_notes and list_tasks, write that text straight from their records: building their
// JSON value first would take several times the text's memory and most of the time.
Result<std::string> call_tool_text(const ToolEnv& env, CliAccess access, std::string_view name,
                                   const nlohmann::json& args);

// Appends `text` to the note (join_appended_text), checked against the expected token
// first; the write is kept as a distinct version. Gives the new rev.
Result<std::string> append_to_note_text(const ToolEnv& env, std::string_view rel, std::string_view text,
                                        std::optional<std::string_view> expected_rev);

// The current text without its final line feeds, a line feed, the appended text without
// its trailing white space, and a line feed ("{}\n" alone when nothing is left of the
// current text).
std::string join_appended_text(std::string_view current, std::string_view appended);

// Appends an item {modifiedMs, path, title} for every note of the tree, depth first in tree
// order, that lies under `folder` ("" for all; else its rel starts with "{folder}/").
void list_notes_walk(const std::vector<TreeNode>& nodes, std::string_view folder, nlohmann::json& out);

// Other "{failure's text} — is Tamsel installed?" for a link the system could not open.
AppError open_in_app_error(const AppError& failure);

}  // namespace tamsel::cli
