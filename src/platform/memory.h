// Room for bytes that are about to be written all through, with its pages in place from the
// start: the system maps them in one call (MAP_POPULATE) rather than one fault per page as
// each is first written. The faults cost more than the writing when several threads fill
// fresh memory at once, as they wait for each other on the process's page tables.
#pragma once

#include <cstddef>

namespace tamsel::platform {

class MappedBytes {
 public:
  MappedBytes() = default;
  // At least `size` bytes, not cleared; from the ordinary heap when the system refuses a
  // mapping (throws std::bad_alloc, as new does, when that fails too).
  explicit MappedBytes(std::size_t size);
  MappedBytes(MappedBytes&& other) noexcept;
  MappedBytes& operator=(MappedBytes&& other) noexcept;
  MappedBytes(const MappedBytes&) = delete;
  MappedBytes& operator=(const MappedBytes&) = delete;
  ~MappedBytes();

  char* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  void release() noexcept;
  char* data_ = nullptr;
  std::size_t size_ = 0;
  bool mapped_ = false;
};

}  // namespace tamsel::platform
