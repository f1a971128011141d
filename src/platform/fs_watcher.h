// Watching a folder tree for changes (Linux inotify).
//
// A FsWatcher watches a folder and every folder below it, adding folders as they appear
// (made, or moved in) and forgetting those that go. Each batch of kernel events becomes one
// report of the paths that changed (made, written, removed, renamed, attributes changed;
// reading is not a change), handed to the callback on the watcher's own thread. When the
// kernel's queue overflows, events were lost: the report says so and names the root, and the
// receiver must assume anything may have changed. Links are not followed into other trees.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "base/error.h"

namespace tamsel::platform {

struct FsChange {
  std::vector<std::filesystem::path> paths;
  bool overflow = false;  // events were lost; the paths may not say everything
};

class FsWatcher {
 public:
  using Callback = std::function<void(FsChange change)>;
  // Folders for which this gives true are not watched, nor anything below them.
  using Skip = std::function<bool(const std::filesystem::path& folder)>;

  // Watches `root` recursively and calls `on_change` from a thread of its own until the
  // watcher is destroyed. Io when inotify cannot be set up or `root` cannot be watched.
  static Result<std::unique_ptr<FsWatcher>> watch(const std::filesystem::path& root, Skip skip, Callback on_change);

  // Stops the thread and waits for it; no callback runs afterwards.
  ~FsWatcher();
  FsWatcher(const FsWatcher&) = delete;
  FsWatcher& operator=(const FsWatcher&) = delete;

  struct Impl;

 private:
  explicit FsWatcher(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace tamsel::platform
