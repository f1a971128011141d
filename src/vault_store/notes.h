// The operations that read or change single notes and folders of a vault: read a note,
// overwrite it (keeping its previous text as a history snapshot), create a note or folder
// under a unique name, rename or move an entry (its history moves along and the links that
// pointed at it are rewritten), and send an entry to the recycle bin. The interface, the
// agent tools and the analyses change notes only through these, so they all change a vault
// in the same way. Every rel is checked with resolve_rel; NotFound carries the rel as
// passed. Renaming, moving or trashing the notes folder itself (a rel that is empty or only
// "." components) is refused with InvalidPath before the disk is touched.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "error.h"
#include "platform/clock.h"
#include "records/vault_records.h"

namespace tamsel::vault_store {

// The whole text of a note. NotFound when the rel names no file; Io when it cannot be read
// or is not valid UTF-8.
Result<std::string> vault_read_note(const std::filesystem::path& root, std::string_view rel);

// Overwrites an existing note (never creates one). The previous bytes are first kept as a
// history snapshot (also when they are not valid UTF-8); when that fails, the note is not
// written. The new text replaces the file atomically, so on failure the old text stays
// whole. With `keep` set the snapshot is a distinct version and the write is recorded in
// the agent log (with the snapshot holding the previous text, if there was one).
Result<void> vault_write_note(const std::filesystem::path& root, std::string_view rel, std::string_view text, bool keep,
                              const platform::Clock& clock);

// Creates an empty note named after `title` (sanitize_file_name, first free "{name}.md",
// "{name} 2.md", ...) in the folder `folder_rel`; returns its rel. No snapshot is taken.
Result<std::string> vault_create_note(const std::filesystem::path& root, std::string_view folder_rel,
                                      std::string_view title);

// Creates one folder named after `name` (first free name) in the existing folder
// `folder_rel`; no parents are created. Returns its rel.
Result<std::string> vault_create_folder(const std::filesystem::path& root, std::string_view folder_rel,
                                        std::string_view name);

// Renames an entry within its folder. `new_name` is a title: a note gets the first free
// "{name}.md" (so "Ideas.md" gives "Ideas.md.md", and the entry's own name counts as taken),
// a folder the first free "{name}".
Result<MoveResult> vault_rename_entry(const std::filesystem::path& root, std::string_view rel,
                                      std::string_view new_name);

// Moves an entry into the folder `target_rel` under the first free name for its stem.
// Moving into its present folder changes nothing; a folder cannot go into itself or below.
Result<MoveResult> vault_move_entry(const std::filesystem::path& root, std::string_view rel,
                                    std::string_view target_rel);

// The last step of a rename or move, once the entry is at `new_path`: moves its history
// folder along (when none exists at the new place; failures ignored) and rewrites the links
// that pointed at `old_rel`.
Result<MoveResult> relocate_after_move(const std::filesystem::path& root, std::string_view old_rel,
                                       const std::filesystem::path& new_path);

// Sends a note, or a folder with everything in it, to the recycle bin. Its history and the
// links to it stay. Other "trash: {}" when the recycle bin refuses.
Result<void> vault_trash_entry(const std::filesystem::path& root, std::string_view rel);

}  // namespace tamsel::vault_store
