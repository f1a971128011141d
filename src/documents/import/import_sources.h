// The note collections of other applications found for the current user, offered for import
// with their note counts.
//
// Obsidian keeps its list of vaults in "obsidian.json" in its configuration folder: here
// $XDG_CONFIG_HOME/obsidian (an absolute XDG_CONFIG_HOME only), else ~/.config/obsidian, and
// the folders of its Flatpak (~/.var/app/md.obsidian.Obsidian/config/obsidian) and Snap
// (~/snap/obsidian/current/.config/obsidian) packages. Logseq names each graph by an entry
// "logseq_local_{path with '/' written as '++'}.transit" in ~/.logseq/graphs. A candidate
// that is no folder, overlaps the open vault, was found before or holds no Markdown file is
// left out. Nothing is written; nothing here fails.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/user_dirs.h"
#include "records/vault_records.h"

namespace tamsel::documents {

// The Obsidian vaults, then the Logseq graphs (in path order), of the user that `env`
// describes.
std::vector<ImportSource> discover_external_vaults(const std::filesystem::path& vault_root, const platform::Env& env);

// The "obsidian.json" files looked at, in order.
std::vector<std::filesystem::path> obsidian_config_files(const platform::Env& env);

// The graph folder an entry name of the Logseq graphs folder stands for; none for any other
// name.
std::optional<std::filesystem::path> logseq_graph_path(std::string_view entry_name);

// Appends the candidate to `list` unless it is left out (see above).
void count_external_notes(SourceKind kind, const std::filesystem::path& candidate,
                          const std::filesystem::path& vault_root, std::vector<ImportSource>& list);

}  // namespace tamsel::documents
