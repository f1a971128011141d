#include "platform/fs.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>

namespace tamsel::platform {

Result<std::filesystem::path> canonical_path(const std::filesystem::path& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return fail(AppError::io_errno(errno));
  return std::filesystem::path(resolved.get());
}

bool entry_exists_no_follow(const std::filesystem::path& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

bool entry_exists(const std::filesystem::path& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

Result<FileStatus> status(const std::filesystem::path& path, Follow follow) {
  struct stat st;
  const int rc = follow == Follow::yes ? stat(path.c_str(), &st) : lstat(path.c_str(), &st);
  if (rc != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return FileStatus{};
    return fail(AppError::io_errno(errno));
  }
  FileStatus out;
  out.exists = true;
  out.is_dir = S_ISDIR(st.st_mode);
  out.is_regular = S_ISREG(st.st_mode);
  out.is_symlink = S_ISLNK(st.st_mode);
  out.size = static_cast<std::uint64_t>(st.st_size);
  // tv_nsec is never negative, so this is the floor also for times before the epoch.
  out.mtime_ms = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
  out.mode = st.st_mode;
  out.device = st.st_dev;
  out.inode = st.st_ino;
  return out;
}

}  // namespace tamsel::platform
