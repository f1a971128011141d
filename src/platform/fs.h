// File-system queries the rest of the back end needs, over the POSIX calls.
//
// canonical_path resolves every link of an existing entry (realpath); entry_exists and
// entry_exists_no_follow tell whether an entry's metadata can be read with or without
// following a final link; status reads an entry's metadata in one call. Failures of the
// operating system become AppError::io carrying the errno.
#pragma once

#include <cstdint>
#include <filesystem>

#include "error.h"

namespace tamsel::platform {

// The absolute path of an existing entry with every link and "."/".." resolved.
// Fails (Io) when any component is missing or cannot be resolved, such as a dangling link.
Result<std::filesystem::path> canonical_path(const std::filesystem::path& path);

// True when the entry's own metadata can be read (lstat): a dangling link exists.
bool entry_exists_no_follow(const std::filesystem::path& path);
// True when the metadata of what the path leads to can be read (stat): a dangling link
// does not exist.
bool entry_exists(const std::filesystem::path& path);

// Whether status() reads the entry itself or what a final link points to.
enum class Follow : bool { no, yes };

struct FileStatus {
  bool exists = false;      // false: nothing at the path (all other members are zero)
  bool is_dir = false;
  bool is_regular = false;
  bool is_symlink = false;  // only ever true with Follow::no
  std::uint64_t size = 0;   // bytes
  std::int64_t mtime_ms = 0;  // last modification, ms since the Unix epoch (negative before it)
  std::uint32_t mode = 0;   // st_mode: file type and permission bits
  std::uint64_t device = 0; // st_dev and st_ino together identify the entry, so that walks
  std::uint64_t inode = 0;  // can recognise a folder they have already entered through a link
};

// One stat/lstat. A missing entry (ENOENT, ENOTDIR) is not an error but exists == false;
// any other failure (permission, link loop, ...) is Io with the errno.
Result<FileStatus> status(const std::filesystem::path& path, Follow follow);

}  // namespace tamsel::platform
