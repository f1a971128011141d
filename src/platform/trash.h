// The system's recycle bin: the freedesktop trash, through GIO.
//
// A trashed entry (a file, or a folder with everything in it, moved in one step) can be
// restored by the user from the desktop's trash. GIO finds the trash folder from
// XDG_DATA_HOME (or ~/.local/share) when it is first asked, once per process.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace tamsel::platform {

// Moves the entry at `path` to the trash; on failure, the trash's own message.
std::expected<void, std::string> move_to_trash(const std::filesystem::path& path);

}  // namespace tamsel::platform
