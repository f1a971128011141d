// Reading whole files and replacing files safely.
//
// write_file_atomic is the one way to replace a file the user cares about (notes,
// settings, lists kept across runs): the new content goes to a temporary file in the same
// folder, is flushed to disk, and is renamed over the old file, keeping the old file's
// permission bits. If any step fails the old file is left as it was, byte for byte, and
// the temporary file is removed. create_file_exclusive makes a new file the same way, so
// a file is never seen half written: after a crash it is there whole or not at all.
//
// The temporary files are named ".tamsel-tmp-", the writer's process id in decimal, "-" and
// 16 lower-case hexadecimal digits; one can only be left behind by a process killed
// halfway (parse_temp_file_name recognises them, and the older form without the process id).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace tamsel::platform {

// The file's bytes. Io on any failure (missing file, a folder, permission).
Result<std::string> read_file(const std::filesystem::path& path);
// At most `limit` bytes from the start of the file.
Result<std::string> read_file_prefix(const std::filesystem::path& path, std::size_t limit);
// The file's bytes when they are valid UTF-8; Io "stream did not contain valid UTF-8" else.
Result<std::string> read_text_file(const std::filesystem::path& path);

// Replaces (or creates) the file at `path` with `content`. `mode` gives the permission
// bits of a new file; an existing file keeps its own.
Result<void> write_file_atomic(const std::filesystem::path& path, std::string_view content,
                               unsigned mode = 0644);

// Whether a new file is flushed to disk before it appears under its name (`now`), or the
// caller writes many files and flushes them all at once at the end (`by_caller`, then
// flush_file_system): a crash before that flush may leave such files empty, so it is only
// for copies whose originals stay where they are.
enum class Flush { now, by_caller };

// Creates a new file with `content`, failing (Io, EEXIST) when anything is at the path. The
// content is written to a temporary file and flushed first; the file appears under its name
// whole, and when any step fails nothing is left. `mode` is narrowed by the umask.
Result<void> create_file_exclusive(const std::filesystem::path& path, std::string_view content,
                                   unsigned mode = 0644, Flush flush = Flush::now);

// Flushes everything written to the file system that holds `path` (syncfs).
Result<void> flush_file_system(const std::filesystem::path& path);

// A temporary name the two functions above use: the process that wrote it, none for the
// older names that did not record it.
struct TempFileName {
  std::optional<std::uint32_t> writer;
};
std::optional<TempFileName> parse_temp_file_name(std::string_view name);
bool is_temp_file_name(std::string_view name);

// Rewrites the file's content in place (created when missing), without a temporary file or
// a flush to disk: for small files the program keeps for itself, such as counters, where a
// write cut short costs nothing the user made and speed matters.
Result<void> overwrite_file(const std::filesystem::path& path, std::string_view content, unsigned mode = 0644);

// Appends to the file, creating it when missing, with one write() call.
Result<void> append_file(const std::filesystem::path& path, std::string_view content, unsigned mode = 0644);

}  // namespace tamsel::platform
