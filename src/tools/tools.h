// The door through which the command line and both MCP transports run an agent tool, and the
// 18 base tools.
//
// call_tool finds the tool in the registry (registry.h), applies the vault's access level,
// keeps the entry's path arguments inside the vault on disk and runs the entry's handler. It
// answers a JSON value, whose objects print their members in name order, or an AppError
// that the callers show in its display form.
//
// The base tools are handled here (the note operations through agent_tools), the section
// and project tools in their own modules.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/registry.h"
#include "tools/tool_def.h"
#include "base/error.h"
#include "records/enums.h"
#include "records/vault_records.h"

namespace tamsel::cli {

// The registry as agents see it, built anew on every call.
std::vector<ToolDef> tool_catalogue();

// The same catalogue, built once for the process: it never changes, and building every
// schema is most of the cost of a small tools/list.
const std::vector<ToolDef>& shared_tool_catalogue();

// Runs the tool `name` with `args` in the vault of `env` under `access`. Refusals, in the
// order checked: InvalidInput "unknown tool: {}", the access-is-off message, the
// level-too-low message; the path check's InvalidPath; then the tool's own errors.
Result<nlohmann::json> call_tool(const ToolEnv& env, CliAccess access, std::string_view name,
                                 const nlohmann::json& args);

// call_tool's answer in the pretty layout in which agents and the command line see it
// (value_to_pretty of its value), or its error.
Result<std::string> call_tool_text(const ToolEnv& env, CliAccess access, std::string_view name,
                                   const nlohmann::json& args);

// Where the text of an answer goes, piece by piece, as it is made.
using TextSink = std::function<void(std::string_view piece)>;

// call_tool_text's answer handed to `sink` in pieces that, joined, give that text; or its
// error, before any piece. The listings that grow with the vault, list_notes, list_tasks and
// get_backlinks, write their text straight from their records: building their JSON value
// first would take several times the text's memory and most of the time.
Result<void> write_tool_text(const ToolEnv& env, CliAccess access, std::string_view name, const nlohmann::json& args,
                             const TextSink& sink);
// The handlers of the base tools, as the registry runs them (ToolHandler).
Result<nlohmann::json> vault_info(const ToolEnv& env, CliAccess access, const nlohmann::json& args);
Result<nlohmann::json> list_notes(const ToolEnv& env, CliAccess access, const nlohmann::json& args);
Result<nlohmann::json> read_note(const ToolEnv& env, CliAccess access, const nlohmann::json& args);
Result<nlohmann::json> search_notes(const ToolEnv& env, CliAccess access, const nlohmann::json& args);
Result<nlohmann::json> open_in_app(const ToolEnv& env, CliAccess access, const nlohmann::json& args);
Result<nlohmann::json> set_status(const ToolEnv& env, CliAccess access, const nlohmann::json& args);
Result<nlohmann::json> get_backlinks(const ToolEnv& env, CliAccess access, const nlohmann::json& args);
Result<nlohmann::json> list_tasks(const ToolEnv& env, CliAccess access, const nlohmann::json& args);
Result<nlohmann::json> get_daily_note(const ToolEnv& env, CliAccess access, const nlohmann::json& args);
Result<nlohmann::json> create_note(const ToolEnv& env, CliAccess access, const nlohmann::json& args);
Result<nlohmann::json> update_note(const ToolEnv& env, CliAccess access, const nlohmann::json& args);
Result<nlohmann::json> append_to_note(const ToolEnv& env, CliAccess access, const nlohmann::json& args);
Result<nlohmann::json> add_to_daily_note(const ToolEnv& env, CliAccess access, const nlohmann::json& args);
Result<nlohmann::json> complete_task(const ToolEnv& env, CliAccess access, const nlohmann::json& args);
Result<nlohmann::json> create_folder(const ToolEnv& env, CliAccess access, const nlohmann::json& args);
Result<nlohmann::json> rename_note(const ToolEnv& env, CliAccess access, const nlohmann::json& args);
Result<nlohmann::json> move_note(const ToolEnv& env, CliAccess access, const nlohmann::json& args);
Result<nlohmann::json> delete_note(const ToolEnv& env, CliAccess access, const nlohmann::json& args);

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
