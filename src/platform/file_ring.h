// Reads a batch of small files of one folder in one system call, through the kernel's
// io_uring: each file is opened, read and closed by the kernel in a chain of its own, into
// room of its own. A walk over many small notes otherwise spends most of its time entering
// and leaving the kernel, three times a note. Where io_uring is missing or refused (an old
// kernel, a sandbox, a setting that turns it off), `open` says so and callers read each
// file as before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace tamsel::platform {

class FileRing {
 public:
  // The most files one batch reads.
  static constexpr std::size_t kMaxFiles = 16;
  // The room each file of a batch is read into: a file that fills it is read again whole
  // by the caller.
  static constexpr std::size_t kFileRoom = 64 * 1024;

  // A ring of its own, or none where io_uring cannot be used.
  static std::unique_ptr<FileRing> open();
  ~FileRing();
  FileRing(const FileRing&) = delete;
  FileRing& operator=(const FileRing&) = delete;

  // What one file of a batch gave: its bytes (valid until the next batch), or the errno of
  // its opening or reading.
  struct Read {
    std::string_view bytes;
    int error = 0;
  };

  // Opens the files `names` (NUL-terminated, at most kMaxFiles) of the folder open at
  // `folder_fd`, links followed, and reads up to kFileRoom bytes of each from its start.
  // False when the ring failed; it is then of no further use and nothing of the batch is
  // known.
  bool read(int folder_fd, std::span<const char* const> names, std::span<Read> reads);

 private:
  FileRing() = default;
  // Submits what is queued and waits for `count` completions, taking them in.
  bool finish(unsigned count, std::span<Read> reads);

  int fd_ = -1;
  void* rings_ = nullptr;  // the submission and completion rings, mapped as one
  std::size_t rings_bytes_ = 0;
  void* entries_ = nullptr;  // the submission entries
  std::size_t entries_bytes_ = 0;
  std::uint32_t* sq_head_ = nullptr;
  std::uint32_t* sq_tail_ = nullptr;
  std::uint32_t sq_mask_ = 0;
  std::uint32_t* sq_array_ = nullptr;
  std::uint32_t* cq_head_ = nullptr;
  std::uint32_t* cq_tail_ = nullptr;
  std::uint32_t cq_mask_ = 0;
  void* cqes_ = nullptr;
  std::unique_ptr<char[]> room_;  // kMaxFiles × kFileRoom, touched only where read
};

}  // namespace tamsel::platform
