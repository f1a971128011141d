#include "platform/file_times.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace tamsel::platform {

namespace {

// tv_nsec is never negative, so this is the floor also for times before the epoch.
std::int64_t to_ms(const struct statx_timestamp& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

}  // namespace

Result<std::int64_t> file_created_ms(const std::filesystem::path& path, Follow follow) {
  const int flags = follow == Follow::yes ? 0 : AT_SYMLINK_NOFOLLOW;
  struct statx st {};
  if (::statx(AT_FDCWD, path.c_str(), flags, STATX_BTIME | STATX_MTIME, &st) != 0) {
    if (errno != ENOSYS) return fail(AppError::io_errno(errno));
    // A kernel without statx: the modification time from stat.
    struct stat old {};
    const int rc = follow == Follow::yes ? ::stat(path.c_str(), &old) : ::lstat(path.c_str(), &old);
    if (rc != 0) return fail(AppError::io_errno(errno));
    return static_cast<std::int64_t>(old.st_mtim.tv_sec) * 1000 + old.st_mtim.tv_nsec / 1000000;
  }
  if ((st.stx_mask & STATX_BTIME) != 0) return to_ms(st.stx_btime);
  return to_ms(st.stx_mtime);
}

}  // namespace tamsel::platform
