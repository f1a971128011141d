// Asking whether anything changed under a folder tree (Linux inotify), without a thread.
//
// A TreeChanges watches a folder and every folder below it. changed() reads, without
// waiting, what the kernel queued since the last call: the kernel queues a change while
// the call that makes it runs, so a change finished before changed() began is always seen.
// Folders made or moved in are watched from then on. It cannot see a change to what a link
// leads to, nor, on a file system shared over a network or served by a user process, a
// change made elsewhere: complete() says so, and then changed() must not be trusted.
// Not safe to call from several threads at once.
#pragma once

#include <filesystem>
#include <map>
#include <memory>

#include "base/error.h"

namespace tamsel::platform {

class TreeChanges {
 public:
  // Io when inotify cannot be set up or `root` cannot be watched.
  static Result<std::unique_ptr<TreeChanges>> watch(const std::filesystem::path& root);
  ~TreeChanges();
  TreeChanges(const TreeChanges&) = delete;
  TreeChanges& operator=(const TreeChanges&) = delete;

  // Whether anything under the tree was made, written, removed, renamed or had its
  // attributes changed since watch() or the previous call (reading is no change). True
  // also when the kernel lost events, or the events cannot be read.
  bool changed();
  // Whether every change under the tree reaches changed(): false once a link was met, a
  // folder could not be watched, or the tree lies on a network or user-space file system.
  bool complete() const { return complete_; }

 private:
  TreeChanges() = default;
  // Watches `folder` and every folder below it; false when `folder` itself cannot be.
  bool add_tree(const std::filesystem::path& folder);

  int inotify_ = -1;
  bool complete_ = true;
  std::map<int, std::filesystem::path> folders_;  // watch descriptor → folder
};

}  // namespace tamsel::platform
