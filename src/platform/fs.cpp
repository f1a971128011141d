#include "platform/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/file_ring.h"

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
  std::vector<Entry> entries;
  Result<void> listed = list_blocks([&](std::vector<Entry>&& block) {
    if (entries.empty()) {
      entries = std::move(block);
    } else {
      entries.insert(entries.end(), std::make_move_iterator(block.begin()), std::make_move_iterator(block.end()));
    }
  });
  if (!listed) return fail(listed.error());
  return entries;
}

Result<void> Folder::list_blocks(const std::function<void(std::vector<Entry>&& block)>& fn) const {
  // The entries are read straight from the descriptor, from its start, in blocks: no
  // directory stream of its own to set up and tear down for every folder of a walk. A
  // descriptor just opened is at its start already; only a second listing goes back there.
  if (listed_ && ::lseek(fd_, 0, SEEK_SET) < 0) return fail(AppError::io_errno(errno));
  listed_ = true;
  alignas(struct dirent64) char block[16 * 1024];
  for (;;) {
    const ssize_t n = ::getdents64(fd_, block, sizeof block);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(AppError::io_errno(errno));
    }
    if (n == 0) break;
    std::vector<Entry> entries;
    for (ssize_t at = 0; at < n;) {
      const auto* ent = reinterpret_cast<const struct dirent64*>(block + at);
      at += ent->d_reclen;
      const std::string_view name = ent->d_name;
      if (name == "." || name == "..") continue;
      entries.push_back(Entry{std::string(name), type_of(ent->d_type)});
    }
    if (!entries.empty()) fn(std::move(entries));
  }
  return {};
}

Result<FileStatus> Folder::own_status() const {
  struct stat st;
  return status_from(::fstat(fd_, &st), st);
}

Result<FileStatus> Folder::child_status(std::string_view name, Follow follow) const {
  // A name from a listing fits NAME_MAX: it is terminated on the stack, not copied to the heap.
  char short_name[NAME_MAX + 1];
  std::string long_name;
  const char* child = short_name;
  if (name.size() <= NAME_MAX) {
    std::memcpy(short_name, name.data(), name.size());
    short_name[name.size()] = '\0';
  } else {
    long_name.assign(name);
    child = long_name.c_str();
  }
  struct stat st;
  const int rc = ::fstatat(fd_, child, &st, follow == Follow::yes ? 0 : AT_SYMLINK_NOFOLLOW);
  return status_from(rc, st);
}

Result<std::string_view> Folder::read_child(const std::string& name, ReadBuffer& buffer) const {
  return buffer.read_all(::openat(fd_, name.c_str(), O_RDONLY | O_CLOEXEC));
}

Result<std::string_view> Folder::read_child(const Entry& entry, ReadBuffer& buffer) const {
  // A link may lead to another file system, where the folder's tells nothing.
  const bool short_ends = entry.type == Type::regular && short_read_ends();
  return buffer.read_all(::openat(fd_, entry.name.c_str(), O_RDONLY | O_CLOEXEC), short_ends);
}

void Folder::read_children(std::span<const Entry* const> entries, ReadBuffer& buffer,
                           const std::function<void(std::size_t index, const Result<std::string_view>& bytes)>& fn) const {
  static const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  std::size_t next = 0;
  FileRing* ring = short_read_ends() ? buffer.ring() : nullptr;
  while (ring != nullptr && next < entries.size()) {
    // The plain files of the next few entries go to the ring; links may lead to another
    // file system, and anything else is read as before.
    std::size_t end = next;
    const char* names[FileRing::kMaxFiles];
    std::size_t places[FileRing::kMaxFiles];
    std::size_t count = 0;
    for (; end < entries.size() && count < FileRing::kMaxFiles; ++end) {
      if (entries[end]->type != Type::regular) continue;
      names[count] = entries[end]->name.c_str();
      places[count] = end;
      ++count;
    }
    FileRing::Read reads[FileRing::kMaxFiles];
    if (count > 0 && !ring->read(fd_, std::span(names, count), std::span(reads, count))) {
      buffer.drop_ring();
      ring = nullptr;
      break;
    }
    std::size_t read = 0;
    for (std::size_t i = next; i < end; ++i) {
      if (read == count || places[read] != i) {
        fn(i, read_child(*entries[i], buffer));
        continue;
      }
      const FileRing::Read& got = reads[read++];
      if (got.error != 0) {
        fn(i, fail(AppError::io_errno(got.error)));
      } else if (got.bytes.empty() || got.bytes.size() % page != 0) {
        // It stopped short inside a page: the end of the file, as read_child takes it.
        fn(i, got.bytes);
      } else {
        // It may go on past the room or the page: read whole.
        fn(i, read_child(*entries[i], buffer));
      }
    }
    next = end;
  }
  for (; next < entries.size(); ++next) fn(next, read_child(*entries[next], buffer));
}

bool Folder::short_read_ends() const {
  const std::uint8_t known = short_read_ends_.load(std::memory_order_relaxed);
  if (known != kNotAsked) return known == kEnds;
  // These file systems read a plain file through the page cache, which fills the room it is
  // given up to the end of the file: it stops short only at the end, or at a page it could
  // not read (then on a page boundary, and the next read reports the error). Elsewhere (a
  // network or user-space file system) a read may stop short anywhere and only a read of
  // nothing is the end.
  struct statfs fs {};
  bool ends = false;
  if (::fstatfs(fd_, &fs) == 0) {
    switch (static_cast<unsigned long>(fs.f_type)) {
      case EXT4_SUPER_MAGIC:  // ext2, ext3 and ext4 alike
      case XFS_SUPER_MAGIC:
      case BTRFS_SUPER_MAGIC:
      case TMPFS_MAGIC:
      case F2FS_SUPER_MAGIC:
        ends = true;
        break;
      default:
        break;
    }
  }
  short_read_ends_.store(ends ? kEnds : kMayGoOn, std::memory_order_relaxed);
  return ends;
}

Folder& Folder::operator=(Folder&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    listed_ = other.listed_;
    short_read_ends_.store(other.short_read_ends_.load());
    other.fd_ = -1;
  }
  return *this;
}

Folder::~Folder() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {

// The first read of a buffer asks for this much: most notes fit, and the read that finds
// the end then needs no more room.
constexpr std::size_t kFirstReadBytes = 64 * 1024;

}  // namespace

ReadBuffer::ReadBuffer() = default;
ReadBuffer::~ReadBuffer() = default;

FileRing* ReadBuffer::ring() {
  if (ring_refused_) return nullptr;
  if (!ring_) {
    ring_ = FileRing::open();
    ring_refused_ = !ring_;
  }
  return ring_.get();
}

void ReadBuffer::drop_ring() {
  // The ring failed with reads perhaps still under way into its room: it is no longer used,
  // but it and its room stay until the buffer goes.
  ring_refused_ = true;
}

Result<std::string_view> ReadBuffer::read_file(const std::filesystem::path& path) {
  return read_all(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

Result<std::string_view> ReadBuffer::read_all(int fd, bool short_read_ends) {
  if (fd < 0) return fail(AppError::io_errno(errno));
  // Most notes are smaller than the room of the first read and end inside a page: one read,
  // not a second one to find the end, a quarter of the calls of reading a note.
  static const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  // No fstat for the size up front: reading until the end costs one call either way, and a
  // folder refuses the read itself (EISDIR). Only a file that outgrows the buffer is asked
  // its size, once, so that a large note is read into room made once rather than copied
  // through every doubling.
  std::size_t size = 0;
  bool asked_size = false;
  for (;;) {
    if (capacity_ - size < kFirstReadBytes / 2) {
      std::size_t grown = std::max(kFirstReadBytes, capacity_ * 2);
      if (size > 0 && !asked_size) {
        asked_size = true;
        struct stat st;
        if (::fstat(fd, &st) == 0 && st.st_size > 0) {
          grown = std::max(grown, static_cast<std::size_t>(st.st_size) + kFirstReadBytes);
        }
      }
      auto larger = std::make_unique_for_overwrite<char[]>(grown);
      if (size > 0) std::memcpy(larger.get(), data_.get(), size);
      data_ = std::move(larger);
      capacity_ = grown;
    }
    const ssize_t n = ::read(fd, data_.get() + size, capacity_ - size);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return fail(AppError::io_errno(err));
    }
    if (n == 0) break;
    const bool short_read = static_cast<std::size_t>(n) < capacity_ - size;
    size += static_cast<std::size_t>(n);
    if (short_read_ends && short_read && size % page != 0) break;
  }
  ::close(fd);
  return std::string_view(data_.get(), size);
}

void ReadBuffer::release_beyond(std::size_t keep) {
  if (capacity_ <= keep) return;
  data_.reset();
  capacity_ = 0;
}

}  // namespace tamsel::platform
