#include "platform/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace tamsel::platform {

Result<std::filesystem::path> canonical_path(const std::filesystem::path& path) {
  // The kernel resolves the whole path in one open; its name for the descriptor is the
  // canonical path. realpath would ask for every component in turn, and the checks that
  // keep agents inside the vault run this on every tool call.
  const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) return fail(AppError::io_errno(errno));
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[PATH_MAX + 1];
  const ssize_t n = ::readlink(link, target, PATH_MAX);
  ::close(fd);
  if (n > 0 && target[0] == '/') return std::filesystem::path(std::string(target, static_cast<std::size_t>(n)));
  // No /proc (or a name the kernel marks as unreachable): resolve component by component.
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return fail(AppError::io_errno(errno));
  return std::filesystem::path(resolved.get());
}

Result<void> rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return fail(AppError::io_errno(errno));
  // A file system without the flag: a file (or link) gets its new name as a hard link, which
  // fails on a taken name, and then loses the old one; a folder cannot be linked, so its new
  // name is looked at first, which leaves only a short window.
  struct stat own {};
  if (::lstat(from.c_str(), &own) != 0) return fail(AppError::io_errno(errno));
  if (!S_ISDIR(own.st_mode) && ::link(from.c_str(), to.c_str()) == 0) {
    if (::unlink(from.c_str()) != 0) return fail(AppError::io_errno(errno));
    return {};
  }
  if (!S_ISDIR(own.st_mode) && errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP) {
    return fail(AppError::io_errno(errno));
  }
  struct stat taken {};
  if (::lstat(to.c_str(), &taken) == 0) return fail(AppError::io_errno(EEXIST));
  if (::rename(from.c_str(), to.c_str()) != 0) return fail(AppError::io_errno(errno));
  return {};
}

bool entry_exists_no_follow(const std::filesystem::path& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

bool entry_exists(const std::filesystem::path& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

namespace {

// The answer of a stat call: a missing entry is no error, any other failure is.
Result<FileStatus> status_from(int rc, const struct stat& st) {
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

Folder::Type type_of(unsigned char d_type) {
  switch (d_type) {
    case DT_DIR: return Folder::Type::folder;
    case DT_REG: return Folder::Type::regular;
    case DT_LNK: return Folder::Type::symlink;
    case DT_UNKNOWN: return Folder::Type::unknown;
    default: return Folder::Type::other;
  }
}

}  // namespace

Result<FileStatus> status(const std::filesystem::path& path, Follow follow) {
  struct stat st;
  const int rc = follow == Follow::yes ? stat(path.c_str(), &st) : lstat(path.c_str(), &st);
  return status_from(rc, st);
}

bool is_folder(const std::filesystem::path& path) {
  const Result<FileStatus> st = status(path, Follow::yes);
  return st && st->is_dir;
}

Result<Folder> Folder::open(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(AppError::io_errno(errno));
  return Folder(fd);
}

Result<Folder> Folder::open_child(std::string_view name) const {
  const std::string child(name);
  const int fd = ::openat(fd_, child.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(AppError::io_errno(errno));
  return Folder(fd);
}

Result<std::vector<Folder::Entry>> Folder::list() const {
  // The listing reads through its own descriptor; a duplicate shares the file offset with
  // ours, so the stream is rewound before it is read.
  const int dup_fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (dup_fd < 0) return fail(AppError::io_errno(errno));
  struct CloseDir {
    void operator()(DIR* d) const { ::closedir(d); }
  };
  std::unique_ptr<DIR, CloseDir> dir(::fdopendir(dup_fd));
  if (!dir) {
    const int err = errno;
    ::close(dup_fd);
    return fail(AppError::io_errno(err));
  }
  ::rewinddir(dir.get());
  std::vector<Entry> entries;
  while (true) {
    errno = 0;
    const dirent* ent = ::readdir(dir.get());
    if (ent == nullptr) {
      if (errno != 0) return fail(AppError::io_errno(errno));
      break;
    }
    const std::string_view name = ent->d_name;
    if (name == "." || name == "..") continue;
    entries.push_back(Entry{std::string(name), type_of(ent->d_type)});
  }
  return entries;
}

Result<FileStatus> Folder::own_status() const {
  struct stat st;
  return status_from(::fstat(fd_, &st), st);
}

Result<FileStatus> Folder::child_status(std::string_view name, Follow follow) const {
  const std::string child(name);
  struct stat st;
  const int rc = ::fstatat(fd_, child.c_str(), &st, follow == Follow::yes ? 0 : AT_SYMLINK_NOFOLLOW);
  return status_from(rc, st);
}

Folder& Folder::operator=(Folder&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

Folder::~Folder() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace tamsel::platform
