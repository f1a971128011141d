// Renaming and moving notes and folders as the user and agents see it: the entry moves on
// disk (with its history), then every link that pointed at it is rewritten to its new place.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/error.h"
#include "records/vault_records.h"

namespace tamsel::links {

// Renames an entry within its folder (vault_store::rename_entry_on_disk gives the naming
// rules) and rewrites the links to it.
Result<MoveResult> vault_rename_entry(const std::filesystem::path& root, std::string_view rel,
                                      std::string_view new_name);

// Moves an entry into the folder `target_rel` (vault_store::move_entry_on_disk gives the
// rules) and rewrites the links to it. Moving into its present folder changes nothing.
Result<MoveResult> vault_move_entry(const std::filesystem::path& root, std::string_view rel,
                                    std::string_view target_rel);

}  // namespace tamsel::links
