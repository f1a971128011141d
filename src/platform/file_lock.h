// An advisory lock (flock) on a lock file, held while the object lives.
//
// A shared lock lets other shared holders in and keeps an exclusive one out; an exclusive
// lock keeps every other holder out. Each object opens the file itself, so threads of one
// process exclude each other as processes do. The lock file is created when missing (0644);
// one this user may only read still serves. Taking the lock waits for it. When the file
// cannot be opened or locked the object holds nothing, and held() says so: the caller
// decides whether to go on without it.
#pragma once

#include <cstdint>
#include <filesystem>

namespace tamsel::platform {

class FileLock {
 public:
  enum class Mode : std::uint8_t { Shared, Exclusive };

  FileLock(const std::filesystem::path& path, Mode mode);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace tamsel::platform
