// The file dialogs of the commands. Each shows one native dialog of the shell and waits for
// the user to close it, so each must run on the blocking pool (a Blocking command), never on
// the request thread or a worker. None sets a title, a starting folder or a parent window.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "shell/app_state.h"

namespace tamsel::commands {

// A save dialog proposing `name`; the chosen location, or none when cancelled.
std::optional<std::string> save_dialog_blocking(const AppHandle& app, std::string name);
// An open dialog for several files with the one filter "Markdown" (md, markdown).
std::optional<std::vector<std::string>> markdown_file_dialog_blocking(const AppHandle& app);
// A dialog picking one folder.
std::optional<std::string> folder_dialog_blocking(const AppHandle& app);
// A save dialog proposing "Tamsel Vault": the user names a folder that need not exist.
std::optional<std::string> new_vault_dialog_blocking(const AppHandle& app);

// A chosen location as a local path: a path is kept as it is, a file URL of this machine
// becomes the path it names; anything else is InvalidPath "URL is not a valid path".
Result<std::filesystem::path> dialog_location_to_path(const std::string& location);

}  // namespace tamsel::commands
