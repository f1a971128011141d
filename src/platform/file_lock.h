// An advisory lock (flock) on a lock file, held while the object lives.
//
// A shared lock lets other shared holders in and keeps an exclusive one out; an exclusive
// lock keeps every other holder out. Each object opens the file itself, so threads of one
// process exclude each other as processes do (and one thread taking a lock it already holds
// through another object waits for ever). The lock file is created when missing (0644);
// one this user may only read still serves. Taking the lock waits for it. When the file
// cannot be opened or locked the object holds nothing: held() says so and error() gives the
// system's error number; the caller decides whether to go on without it. The lock goes with
// the process that holds it, so a lock file left by a process that died never blocks.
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
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;

  bool held() const { return fd_ >= 0; }
  // The errno of the failed open or flock; 0 while the lock is held.
  int error() const { return error_; }

 private:
  int fd_ = -1;
  int error_ = 0;
};

}  // namespace tamsel::platform
