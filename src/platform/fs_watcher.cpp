#include "platform/fs_watcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

namespace tamsel::platform {

namespace fs = std::filesystem;

namespace {

// What counts as a change; IN_ACCESS and IN_OPEN are left out, so that reading a file (the
// program's own reads included) never reports one.
constexpr std::uint32_t kMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
                                IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;

}  // namespace

struct FsWatcher::Impl {
  int inotify = -1;
  int stop = -1;
  Skip skip;
  Callback on_change;
  fs::path root;
  std::map<int, fs::path> folders;  // watch descriptor → folder; only the watcher thread uses it
  std::thread thread;

  ~Impl() {
    if (inotify >= 0) ::close(inotify);
    if (stop >= 0) ::close(stop);
  }

  // Watches `folder` and every folder below it. Gives false when `folder` itself cannot be
  // watched; folders below that cannot be watched (gone meanwhile, no permission) are left out.
  bool add_tree(const fs::path& folder) {
    if (skip && skip(folder)) return true;
    const int wd = ::inotify_add_watch(inotify, folder.c_str(), kMask);
    if (wd < 0) return false;
    folders[wd] = folder;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code type_ec;
      // is_directory of the entry's own status: links are not followed.
      if (it->symlink_status(type_ec).type() == fs::file_type::directory) (void)add_tree(it->path());
    }
    return true;
  }

  void run() {
    alignas(inotify_event) char buffer[64 * 1024];
    pollfd fds[2] = {{inotify, POLLIN, 0}, {stop, POLLIN, 0}};
    for (;;) {
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents != 0) return;
      if ((fds[0].revents & POLLIN) == 0) continue;
      const ssize_t n = ::read(inotify, buffer, sizeof buffer);
      if (n <= 0) {
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        return;
      }
      FsChange change;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        if (event->mask & IN_Q_OVERFLOW) {
          change.overflow = true;
          change.paths.push_back(root);
          continue;
        }
        const auto folder = folders.find(event->wd);
        if (folder == folders.end()) continue;
        if (event->mask & IN_IGNORED) {
          folders.erase(folder);
          continue;
        }
        const fs::path path = event->len > 0 ? folder->second / event->name : folder->second;
        // A folder made or moved in is watched from now on; what it already holds was made
        // before its watch, so the folder's own path stands for it in this report.
        if ((event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO))) (void)add_tree(path);
        change.paths.push_back(path);
      }
      if (!change.paths.empty() && on_change) on_change(std::move(change));
    }
  }
};

Result<std::unique_ptr<FsWatcher>> FsWatcher::watch(const fs::path& root, Skip skip, Callback on_change) {
  auto impl = std::make_unique<Impl>();
  impl->inotify = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (impl->inotify < 0) return std::unexpected(AppError::io_errno(errno));
  impl->stop = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (impl->stop < 0) return std::unexpected(AppError::io_errno(errno));
  impl->root = root;
  impl->skip = std::move(skip);
  impl->on_change = std::move(on_change);
  if (!impl->add_tree(root)) return std::unexpected(AppError::io_errno(errno));
  Impl* running = impl.get();
  impl->thread = std::thread([running] { running->run(); });
  return std::unique_ptr<FsWatcher>(new FsWatcher(std::move(impl)));
}

FsWatcher::FsWatcher(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

FsWatcher::~FsWatcher() {
  const std::uint64_t one = 1;
  (void)!::write(impl_->stop, &one, sizeof one);
  if (impl_->thread.joinable()) impl_->thread.join();
}

}  // namespace tamsel::platform
