// Vault-relative paths (`rel`s) and the names of new entries.
//
// A rel names a note or folder relative to the vault's "notes" folder. resolve_rel turns it
// into a path with a lexical check (what the trusted web interface needs); resolve_in_vault
// adds a check on disk that follows links (what agents and deep links need); rel_of_path
// goes back from a path to a rel. sanitize_file_name makes a safe entry name from a title,
// unique_entry_path finds the first free name for it in a folder.
//
// Rels given to the program are read as on the target platform: "/" and "\" both separate
// components; a leading separator (root), a drive such as "C:" (prefix) and ".." are
// refused; "." and empty components are harmless.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace tamsel::vault_store {

// The pieces of a rel between its separators ("/" and "\" alike), in order. Empty pieces
// (doubled, leading or trailing separators) are dropped; "." and ".." are kept for the
// caller to judge. "a\\./b//" gives {"a", ".", "b"}.
std::vector<std::string_view> split_rel(std::string_view rel);

// True when `folder`'s components are a leading part of `path`'s components, so the folder
// itself counts as within. Names are compared exactly; repeated separators, a trailing
// separator and "." components after the first do not count. Nothing is resolved on disk.
bool path_within(const std::filesystem::path& path, const std::filesystem::path& folder);

// root/"notes"/rel after the lexical check: InvalidPath carrying the rel as passed when it
// has a root, a drive prefix or a ".." component. The rel is joined as given ("." and
// doubled separators stay), only "\" is written as "/" so that it separates here as it
// does on the target. The empty rel gives the notes folder.
Result<std::filesystem::path> resolve_rel(const std::filesystem::path& root, std::string_view rel);

// resolve_rel, then the check on disk: the nearest existing ancestor of the path (the path
// itself included), with every link resolved, must be the notes folder or lie under it.
// Refusals are InvalidPath "{rel} points outside the vault"; a missing notes folder refuses
// everything. Returns the path of resolve_rel, not the canonical one.
Result<std::filesystem::path> resolve_in_vault(const std::filesystem::path& root, std::string_view rel);

// True when resolve_in_vault accepts the rel.
bool is_inside_vault(const std::filesystem::path& root, std::string_view rel);

// The rel of a path inside root/"notes" (compared component by component, nothing
// resolved), with "/" between components; the notes folder itself gives "". A path outside
// fails with InvalidPath carrying the path's text.
Result<std::string> rel_of_path(const std::filesystem::path& root, const std::filesystem::path& path);

// A file or folder name made from a title: characters that Windows refuses in names and
// control characters become spaces, runs of white space one space, leading and trailing
// dots and white space go; "Untitled" when nothing is left.
std::string sanitize_file_name(std::string_view text);

// The first of "{stem}[.ext]", "{stem} 2[.ext]", "{stem} 3[.ext]", ... in `folder` at which
// nothing exists (links followed). Nothing is reserved: another writer may take the name
// before the caller creates it.
std::filesystem::path unique_entry_path(const std::filesystem::path& folder, std::string_view stem,
                                        std::optional<std::string_view> extension);

// The `n`th name of that sequence: "{stem}[.ext]" for 1, "{stem} {n}[.ext]" from 2 on.
std::filesystem::path numbered_entry_path(const std::filesystem::path& folder, std::string_view stem,
                                          std::optional<std::string_view> extension, std::uint64_t n);

// Drops every item whose rel (rel_of(item)) resolve_in_vault refuses, keeping the order of
// the others. Lists handed to agents pass through this.
template <class T, class RelFn>
void retain_inside_vault(const std::filesystem::path& root, std::vector<T>& items, RelFn rel_of) {
  std::erase_if(items, [&](const T& item) { return !is_inside_vault(root, rel_of(item)); });
}

}  // namespace tamsel::vault_store
