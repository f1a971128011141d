// The per-user folders: the application's folder `app.tamsel` (settings, crash list,
// usage counters, agent sessions, the key of protected settings) and the user's home.
//
// This is the one place that decides where the per-user folder is, for the desktop
// application and the command line alike: `$APPDATA/app.tamsel` when APPDATA is set and
// not empty, else `$XDG_CONFIG_HOME/app.tamsel` when that is an absolute path, else
// `$HOME/.config/app.tamsel`. The environment is passed in, so tests supply their own.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/error.h"

namespace tamsel::platform {

// Looks up an environment variable: none when it is not set (set but empty is "").
using Env = std::function<std::optional<std::string>(const char* name)>;

// The process's own environment.
Env process_env();

// The name of the per-user folder.
inline constexpr const char* kAppFolderName = "app.tamsel";

// Where the per-user folder is, without touching the disk; none when the environment
// names no base folder at all.
std::optional<std::filesystem::path> user_folder_path(const Env& env);

// Creates `dir` and its missing parents, each made here with mode 0700. An existing folder
// is fine; anything else in the way is ENOTDIR.
Result<void> make_private_dirs(const std::filesystem::path& dir);

// Makes an existing folder private to its owner, as the per-user folder must be before a
// secret is written into it: one of ours that others may use (any group or other
// permission bit) is given the mode 0700. Fails, leaving the folder as it is, with Other
// naming the folder and the reason when it belongs to another user, and with Io when it
// cannot be looked at or the change is refused.
Result<void> make_folder_private(const std::filesystem::path& dir);

// The per-user folder, created (mode 0700, missing parents too) when missing, and made 0700
// when it exists with wider permissions. One that cannot be made private is still given
// (nothing secret is written there: make_folder_private is asked again before that).
// Other "unknown path" when the environment names no base folder; Io when the folder
// cannot be created or something other than a folder is in its place.
Result<std::filesystem::path> ensure_user_folder(const Env& env);

// The user's home folder: HOME when it is set (even to ""), else USERPROFILE; none when
// neither is set.
std::optional<std::filesystem::path> home_folder(const Env& env);

}  // namespace tamsel::platform
