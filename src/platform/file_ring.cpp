#include "platform/file_ring.h"

#include <fcntl.h>
#include <linux/io_uring.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace tamsel::platform {

namespace {

// Three entries a file (open, read, close), and room to spare.
constexpr unsigned kRingEntries = 64;
static_assert(3 * FileRing::kMaxFiles <= kRingEntries);

int ring_setup(unsigned entries, io_uring_params* params) {
  return static_cast<int>(::syscall(__NR_io_uring_setup, entries, params));
}

int ring_enter(int fd, unsigned to_submit, unsigned min_complete) {
  return static_cast<int>(
      ::syscall(__NR_io_uring_enter, fd, to_submit, min_complete, IORING_ENTER_GETEVENTS, nullptr, 0));
}

int ring_register(int fd, unsigned opcode, const void* arg, unsigned count) {
  return static_cast<int>(::syscall(__NR_io_uring_register, fd, opcode, arg, count));
}

std::uint32_t load_acquire(std::uint32_t* at) { return std::atomic_ref<std::uint32_t>(*at).load(std::memory_order_acquire); }
void store_release(std::uint32_t* at, std::uint32_t value) {
  std::atomic_ref<std::uint32_t>(*at).store(value, std::memory_order_release);
}

// What a completion is of: the file's place in the batch and which of its three steps.
enum Step : std::uint64_t { kOpen = 0, kRead = 1, kClose = 2 };
std::uint64_t tag(std::size_t file, Step step) { return file * 4 + step; }

}  // namespace

std::unique_ptr<FileRing> FileRing::open() {
  std::unique_ptr<FileRing> ring(new FileRing());
  io_uring_params params{};
  ring->fd_ = ring_setup(kRingEntries, &params);
  if (ring->fd_ < 0) return nullptr;
  // One mapping for both rings (every kernel of the last years), and reads into room the
  // kernel is told of per request.
  if (!(params.features & IORING_FEAT_SINGLE_MMAP) || !(params.features & IORING_FEAT_NODROP)) return nullptr;
  ring->rings_bytes_ = std::max<std::size_t>(params.sq_off.array + params.sq_entries * sizeof(std::uint32_t),
                                             params.cq_off.cqes + params.cq_entries * sizeof(io_uring_cqe));
  void* rings = ::mmap(nullptr, ring->rings_bytes_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, ring->fd_,
                       IORING_OFF_SQ_RING);
  if (rings == MAP_FAILED) return nullptr;
  ring->rings_ = rings;
  ring->entries_bytes_ = params.sq_entries * sizeof(io_uring_sqe);
  void* entries = ::mmap(nullptr, ring->entries_bytes_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, ring->fd_,
                         IORING_OFF_SQES);
  if (entries == MAP_FAILED) return nullptr;
  ring->entries_ = entries;
  char* base = static_cast<char*>(rings);
  ring->sq_head_ = reinterpret_cast<std::uint32_t*>(base + params.sq_off.head);
  ring->sq_tail_ = reinterpret_cast<std::uint32_t*>(base + params.sq_off.tail);
  ring->sq_mask_ = *reinterpret_cast<std::uint32_t*>(base + params.sq_off.ring_mask);
  ring->sq_array_ = reinterpret_cast<std::uint32_t*>(base + params.sq_off.array);
  ring->cq_head_ = reinterpret_cast<std::uint32_t*>(base + params.cq_off.head);
  ring->cq_tail_ = reinterpret_cast<std::uint32_t*>(base + params.cq_off.tail);
  ring->cq_mask_ = *reinterpret_cast<std::uint32_t*>(base + params.cq_off.ring_mask);
  ring->cqes_ = base + params.cq_off.cqes;
  // The files are opened into slots of the ring's own table rather than the process's:
  // threads reading side by side then do not queue for the lock of one descriptor table.
  int slots[kMaxFiles];
  std::fill(std::begin(slots), std::end(slots), -1);
  if (ring_register(ring->fd_, IORING_REGISTER_FILES, slots, kMaxFiles) < 0) return nullptr;
  ring->room_.reset(new char[kMaxFiles * kFileRoom]);
  return ring;
}

FileRing::~FileRing() {
  if (entries_ != nullptr) ::munmap(entries_, entries_bytes_);
  if (rings_ != nullptr) ::munmap(rings_, rings_bytes_);
  if (fd_ >= 0) ::close(fd_);
}

bool FileRing::read(int folder_fd, std::span<const char* const> names, std::span<Read> reads) {
  const std::size_t count = std::min({names.size(), reads.size(), kMaxFiles});
  auto* sqes = static_cast<io_uring_sqe*>(entries_);
  std::uint32_t tail = *sq_tail_;
  const auto add = [&](const io_uring_sqe& entry) {
    const std::uint32_t at = tail & sq_mask_;
    sqes[at] = entry;
    sq_array_[at] = at;
    ++tail;
  };
  for (std::size_t i = 0; i < count; ++i) {
    reads[i] = Read{};
    const auto slot = static_cast<std::uint32_t>(i);
    // A failed opening cancels the read and the closing after it; a read that stops short
    // (the end of the file) still closes the file.
    io_uring_sqe open{};
    open.opcode = IORING_OP_OPENAT;
    open.fd = folder_fd;
    open.addr = reinterpret_cast<std::uintptr_t>(names[i]);
    open.open_flags = O_RDONLY;  // descriptors of the ring's table are never inherited
    open.file_index = slot + 1;
    open.flags = IOSQE_IO_LINK;
    open.user_data = tag(i, kOpen);
    add(open);
    io_uring_sqe read{};
    read.opcode = IORING_OP_READ;
    read.fd = static_cast<std::int32_t>(slot);
    read.addr = reinterpret_cast<std::uintptr_t>(room_.get() + i * kFileRoom);
    read.len = static_cast<std::uint32_t>(kFileRoom);
    read.off = 0;
    read.flags = IOSQE_FIXED_FILE | IOSQE_IO_HARDLINK;
    read.user_data = tag(i, kRead);
    add(read);
    io_uring_sqe close{};
    close.opcode = IORING_OP_CLOSE;
    close.file_index = slot + 1;
    close.user_data = tag(i, kClose);
    add(close);
  }
  store_release(sq_tail_, tail);
  return finish(static_cast<unsigned>(3 * count), reads);
}

bool FileRing::finish(unsigned count, std::span<Read> reads) {
  const auto* cqes = static_cast<const io_uring_cqe*>(cqes_);
  // The read's error is the opening's when the opening failed (the read was cancelled).
  int open_errors[kMaxFiles] = {};
  unsigned done = 0;
  while (done < count) {
    const unsigned to_submit = *sq_tail_ - load_acquire(sq_head_);
    if (ring_enter(fd_, to_submit, count - done) < 0 && errno != EINTR) return false;
    std::uint32_t head = *cq_head_;
    const std::uint32_t tail = load_acquire(cq_tail_);
    for (; head != tail; ++head) {
      const io_uring_cqe& cqe = cqes[head & cq_mask_];
      const std::size_t file = cqe.user_data / 4;
      if (file >= reads.size()) return false;
      switch (cqe.user_data % 4) {
        case kOpen:
          if (cqe.res < 0) open_errors[file] = -cqe.res;
          break;
        case kRead:
          if (cqe.res >= 0) {
            reads[file].bytes = std::string_view(room_.get() + file * kFileRoom, static_cast<std::size_t>(cqe.res));
          } else {
            reads[file].error = -cqe.res;
          }
          break;
        default:
          break;
      }
      ++done;
    }
    store_release(cq_head_, head);
  }
  for (std::size_t i = 0; i < kMaxFiles && i < reads.size(); ++i) {
    if (open_errors[i] != 0) reads[i] = Read{{}, open_errors[i]};
  }
  return true;
}

}  // namespace tamsel::platform
