// The note operations agents reach through the tools read_note, search_notes, create_note,
// update_note, create_folder, rename_note, move_note and delete_note: one entry point that
// takes an action word and the tool's JSON arguments, keeps every `path` and `directory`
// inside the vault on disk, applies its own permission gate, calls the vault store or the
// search, and answers a JSON value (objects print their members in name order).
//
// Writes of "create" and "update" are kept as distinct versions, so while the thread acts
// for an agent each is logged as that agent's write.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "platform/clock.h"
#include "records/enums.h"
#include "tools/tool_def.h"
#include "vault_store/notes.h"

namespace tamsel::agent_tools {

enum class PermissionMode : std::uint8_t { ReadOnly, ReadWrite, Full };

// The arguments of a notes request that name vault paths, in the order they are checked: the
// note, and the folder (whose empty text is the notes root).
inline constexpr cli::PathArg kNotesPathArgs[] = {{"path"}, {"directory", true}};

// One request: resource "notes", an action ("list", "read", "search", "create", "update",
// "createFolder", "rename", "move", "delete") and the arguments (an object; any other
// value has no members).
struct NotesRequest {
  std::string resource;
  std::string action;
  nlohmann::json args;
};

// Carries out the request. InvalidInput "unknown resource", "unknown notes action: {}",
// "{action} is blocked in the selected permission mode", "{member} is required"; the path
// check's InvalidPath; the vault store's and the search's errors unchanged.
Result<nlohmann::json> run_notes_action(const std::filesystem::path& root, const platform::Clock& clock,
                                        const vault_store::WriteOrigin& origin, PermissionMode mode,
                                        NotesRequest request);

// Builds the request for resource "notes" with the vault's access as the mode (a vault
// whose access is off gets no mode at all: every action is blocked).
Result<nlohmann::json> call_notes_action(const std::filesystem::path& root, const platform::Clock& clock,
                                         const vault_store::WriteOrigin& origin, CliAccess access,
                                         std::string_view action, nlohmann::json args);

}  // namespace tamsel::agent_tools
