// Bringing a whole folder of another note application's Markdown notes into a vault.
//
// import_folder never touches what the vault holds: it makes one new folder at the top of the
// notes folder and rebuilds the source's notes in it under safe, unique names, with their
// links rewritten to the imported copies (convert.h); images go into the asset folder under
// new names of their own, every other file beside the notes. The source is only read, and
// symbolic links in it are never followed. Every check is made before anything is written;
// a failure later stops the import and leaves what was written so far, each file whole.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/error.h"
#include "records/enums.h"
#include "records/import_records.h"

namespace tamsel::documents {

// Imports the folder `path` into the vault at `vault_root`. Fails, writing nothing, with
// NotFound (the path as given) when it cannot be resolved, Io when the vault root cannot,
// InvalidInput "{} is not a folder", "choose a folder outside this vault, and not one that
// holds it" and "no Markdown notes in {}"; later with the error of making the import folder,
// or Io from copying and writing.
Result<ImportReport> import_folder(const std::filesystem::path& vault_root, std::string_view path, SourceKind kind);

// A name ending in ".md" or ".markdown", ASCII letters in any case.
bool is_markdown_file_name(std::string_view name);

// The path rebuilt without touching the disk: a root stays, "." goes, ".." drops the last
// component kept so far.
std::filesystem::path normalize_path_lexically(const std::filesystem::path& path);

}  // namespace tamsel::documents
