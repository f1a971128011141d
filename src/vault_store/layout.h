// The folders the application keeps in a vault, and the read-only views of its notes.
//
// A vault folder holds "notes" (the notes, in folders of any depth) and ".tamsel" (the
// application's own data: assets, templates, history, small data files). ".skeld" is the
// former name of ".tamsel" and is moved into place when a vault is opened. The note tree
// and the list of note files are read from the disk on every call; nothing is cached.
#pragma once

#include <filesystem>
#include <vector>

#include "base/error.h"
#include "records/vault_records.h"

namespace tamsel::vault_store {

// True when the folder's entry ".tamsel", or else ".skeld", is a folder (links followed).
bool is_vault_folder(const std::filesystem::path& folder);

// Prepares a vault when it is opened: VaultMissing when the root is not a folder; moves
// ".skeld" to ".tamsel" when only the former exists; creates "notes", ".tamsel/assets" and
// ".tamsel/templates" (Io on the first failure, the steps already done staying done).
// Running it again on a laid-out vault changes nothing.
Result<void> ensure_vault_layout(const std::filesystem::path& root);

// The tree under the notes folder; VaultMissing when there is no notes folder.
Result<std::vector<TreeNode>> list_note_tree(const std::filesystem::path& root);

// The tree under one folder of the notes folder: in each folder its sub-folders first,
// then its notes (files whose extension is exactly "md", named by their stem), each group
// in name_less_ci order. Names beginning with "." or holding "\" are left out. Io when any
// folder of the tree or any entry of a listing cannot be read: the whole tree fails. A
// folder reached through a link that leads back to a folder on its own path is left out.
Result<std::vector<TreeNode>> build_note_tree(const std::filesystem::path& root, const std::filesystem::path& folder);

// The tree as agents get it: list_note_tree without every node whose rel resolve_in_vault
// refuses (reached through a link that leads out of the vault), and without all that such a
// folder holds, which is not read at all. Only links cost a look on disk beyond the tree's
// own: where a folder really lies is carried down from its parent.
Result<std::vector<TreeNode>> list_note_tree_inside_vault(const std::filesystem::path& root);

// The absolute paths of all note files, in the order the walk meets them (walk_notes);
// never fails: what cannot be read is left out.
std::vector<std::filesystem::path> list_note_files(const std::filesystem::path& root);

}  // namespace tamsel::vault_store
