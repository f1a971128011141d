#include "platform/tree_changes.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/fs.h"

namespace tamsel::platform {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
                                IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;

// File systems whose files other machines or a user process may change without the kernel
// here hearing of it: NFS, SMB/CIFS, FUSE, 9p, AFS, Ceph.
bool is_remote(const fs::path& folder) {
  struct statfs info {};
  if (::statfs(folder.c_str(), &info) != 0) return true;
  switch (static_cast<std::uint64_t>(static_cast<std::uint32_t>(info.f_type))) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x65735546:  // FUSE
    case 0x01021997:  // 9p
    case 0x5346414F:  // AFS
    case 0x00C36400:  // Ceph
      return true;
    default:
      return false;
  }
}

bool is_link(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

}  // namespace

Result<std::unique_ptr<TreeChanges>> TreeChanges::watch(const fs::path& root) {
  std::unique_ptr<TreeChanges> changes(new TreeChanges());
  changes->inotify_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (changes->inotify_ < 0) return std::unexpected(AppError::io_errno(errno));
  if (!changes->add_tree(root)) return std::unexpected(AppError::io_errno(errno));
  if (is_remote(root)) changes->complete_ = false;
  return changes;
}

TreeChanges::~TreeChanges() {
  if (inotify_ >= 0) ::close(inotify_);
}

bool TreeChanges::add_tree(const fs::path& folder) {
  const int wd = ::inotify_add_watch(inotify_, folder.c_str(), kMask);
  if (wd < 0) return false;
  folders_[wd] = folder;
  // The listing's own entry types tell folders from notes: asking each of thousands of
  // notes for its status by path would cost a walk down the whole path apiece, all before
  // the search that waits for the watch can begin.
  Result<Folder> opened = Folder::open(folder);
  Result<std::vector<Folder::Entry>> entries = opened ? opened->list() : std::unexpected(opened.error());
  if (!entries) {
    complete_ = false;
    return true;
  }
  for (const Folder::Entry& entry : *entries) {
    Folder::Type type = entry.type;
    if (type == Folder::Type::unknown) {
      const Result<FileStatus> status = opened->child_status(entry.name, Follow::no);
      if (!status) {
        complete_ = false;
        continue;
      }
      type = status->is_symlink ? Folder::Type::symlink : status->is_dir ? Folder::Type::folder : Folder::Type::other;
    }
    if (type == Folder::Type::symlink) complete_ = false;
    if (type == Folder::Type::folder && !add_tree(folder / entry.name)) complete_ = false;
  }
  return true;
}

bool TreeChanges::changed() {
  alignas(inotify_event) char buffer[16 * 1024];
  bool any = false;
  for (;;) {
    const ssize_t n = ::read(inotify_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return any;
    if (n <= 0) {
      complete_ = false;
      return true;
    }
    any = true;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->mask & IN_Q_OVERFLOW) {
        // What was lost may have been a folder made: its changes would go unseen.
        complete_ = false;
        continue;
      }
      const auto folder = folders_.find(event->wd);
      if (folder == folders_.end()) continue;
      if (event->mask & IN_IGNORED) {
        folders_.erase(folder);
        continue;
      }
      if (event->len == 0 || !(event->mask & (IN_CREATE | IN_MOVED_TO))) continue;
      const fs::path path = folder->second / event->name;
      if (event->mask & IN_ISDIR) {
        if (!add_tree(path) && fs::exists(path)) complete_ = false;
      } else if (is_link(path)) {
        complete_ = false;
      }
    }
  }
}

}  // namespace tamsel::platform
