// The list of files the exports have written since start: only these may be revealed in
// the file manager, so a request to reveal cannot be used to probe arbitrary paths.
#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

namespace tamsel {

// Only the newest exports are kept; older ones can no longer be revealed.
inline constexpr std::size_t kMaxExportedFiles = 32;

// Appends `path`, first removing every recorded path equal to it, then drops the oldest
// beyond kMaxExportedFiles. Paths are equal when their components are: "/" and "\"
// separate alike, and repeated or trailing separators and "." in the middle do not count,
// so "/out//a.pdf", "/out/./a.pdf" and "\out\a.pdf" are the same file; names match exactly.
void record_exported_file(std::vector<std::filesystem::path>& files, const std::filesystem::path& path);

// True when `path` is recorded (compared component by component).
bool is_exported_file(const std::vector<std::filesystem::path>& files, const std::filesystem::path& path);

}  // namespace tamsel
