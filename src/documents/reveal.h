// Showing a file or folder selected in the desktop's file manager, limited to what the page
// may reveal: a file an export of this run wrote (ExportedFiles), or an entry of the open
// vault. Any other path from the page is refused, so reveal cannot be used to probe the disk.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"
#include <vector>

namespace tamsel::documents {

using ShowInFileManager = std::function<Result<void>(const std::filesystem::path&)>;

// org.freedesktop.FileManager1.ShowItems with the file's URI on the session bus (or the
// bus at `bus_address` when it is not empty); when no file manager answers, the folder that
// holds the path is opened with its default handler (a folder is never run). Other with
// GIO's text when both fail.
Result<void> show_in_file_manager(const std::filesystem::path& path, const std::string& bus_address = {});

// InvalidPath "not an exported file" unless `path` equals one of `recorded` (a copy of
// ExportedFiles taken under its lock, so the file manager is asked without it); NotFound
// with the path when the file is gone; then `show` on the recorded path, its failure as
// Other.
Result<void> reveal_export(const std::vector<std::filesystem::path>& recorded, std::string_view path,
                           const ShowInFileManager& show = [](const auto& p) { return show_in_file_manager(p); });

// The vault entry `rel` of the vault at `root`: resolve_rel's failures, NotFound with the
// rel when it does not exist, then `show`.
Result<void> reveal_entry(const std::filesystem::path& root, std::string_view rel,
                          const ShowInFileManager& show = [](const auto& p) { return show_in_file_manager(p); });

}  // namespace tamsel::documents
