// File-system queries the rest of the back end needs, over the POSIX calls.
//
// canonical_path resolves every link of an existing entry (realpath); entry_exists and
// entry_exists_no_follow tell whether an entry's metadata can be read with or without
// following a final link, is_folder whether a path leads to a folder; status reads an entry's metadata in one call;
// rename_no_replace renames an entry without ever replacing one. Failures of the
// operating system become AppError::io carrying the errno.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace tamsel::platform {

// The absolute path of an existing entry with every link and "."/".." resolved.
// Fails (Io) when any component is missing or cannot be resolved, such as a dangling link.
Result<std::filesystem::path> canonical_path(const std::filesystem::path& path);

// True when the entry's own metadata can be read (lstat): a dangling link exists.
bool entry_exists_no_follow(const std::filesystem::path& path);
// True when the metadata of what the path leads to can be read (stat): a dangling link
// does not exist.
bool entry_exists(const std::filesystem::path& path);
// True when the path leads to a folder, links followed; false when nothing is there or its
// metadata cannot be read.
bool is_folder(const std::filesystem::path& path);

// Renames the entry `from` (a file, a folder or a link itself) to `to` in one step, but only
// while nothing is at `to`: an entry that appeared there meanwhile, even a dangling link or
// an empty folder, is never replaced; the rename then fails with Io EEXIST and both stay as
// they were. Other failures are Io with the errno.
Result<void> rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// Whether status() reads the entry itself or what a final link points to.
enum class Follow : bool { no, yes };

struct FileStatus {
  bool exists = false;      // false: nothing at the path (all other members are zero)
  bool is_dir = false;
  bool is_regular = false;
  bool is_symlink = false;  // only ever true with Follow::no
  std::uint64_t size = 0;   // bytes
  std::int64_t mtime_ms = 0;  // last modification, ms since the Unix epoch (negative before it)
  std::uint32_t mode = 0;   // st_mode: file type and permission bits
  std::uint64_t device = 0; // st_dev and st_ino together identify the entry, so that walks
  std::uint64_t inode = 0;  // can recognise a folder they have already entered through a link
};

// One stat/lstat. A missing entry (ENOENT, ENOTDIR) is not an error but exists == false;
// any other failure (permission, link loop, ...) is Io with the errno.
Result<FileStatus> status(const std::filesystem::path& path, Follow follow);

// An open folder, for walks over many entries: its entries are listed with the type the
// listing already knows (no stat needed for plain files and folders), and its children are
// queried and opened relative to it (fstatat/openat), so a walk does not resolve whole paths
// again for every entry. Move-only; closes its descriptor when it goes.
class ReadBuffer;
class FileRing;
class Folder {
 public:
  // What the listing says an entry is; `unknown` when the file system does not tell (then
  // child_status answers). A link is reported as a link, whatever it leads to.
  enum class Type : std::uint8_t { unknown, folder, regular, symlink, other };
  struct Entry {
    std::string name;  // the name's bytes as stored
    Type type = Type::unknown;
  };

  // Opens the folder at `path` (links followed). Io when it is missing, not a folder or
  // cannot be opened.
  static Result<Folder> open(const std::filesystem::path& path);
  // Opens the child folder `name` (links followed).
  Result<Folder> open_child(std::string_view name) const;

  // Every entry but "." and "..", in the order the file system lists them. Io when the
  // listing or any entry of it cannot be read.
  Result<std::vector<Entry>> list() const;
  // The same entries in the same order, handed to `fn` a block at a time as the file system
  // gives them, so that a caller can start on a large folder's first entries while the rest
  // is still being read. Io when the listing cannot be read on; the blocks handed before
  // that stay handed.
  Result<void> list_blocks(const std::function<void(std::vector<Entry>&& block)>& fn) const;
  // The folder's own metadata.
  Result<FileStatus> own_status() const;
  // The metadata of the child `name`, as status() gives it for a path.
  Result<FileStatus> child_status(std::string_view name, Follow follow) const;

  // Opens the file `name` of this folder (links followed) and reads it whole into `buffer`.
  // Io when it cannot be opened or read (a folder included).
  Result<std::string_view> read_child(const std::string& name, ReadBuffer& buffer) const;
  // The same for an entry of the folder's listing. One the listing calls a plain file lies
  // on the folder's own file system: on a local disk it is read in one call when it ends
  // inside the room the read fills.
  Result<std::string_view> read_child(const Entry& entry, ReadBuffer& buffer) const;
  // Reads the listed entries one after another as read_child does and hands each to `fn`
  // with its place in `entries`, in order; the bytes stay valid until `fn` returns. Plain
  // files of a local disk are read many to a system call where the kernel allows it.
  void read_children(std::span<const Entry* const> entries, ReadBuffer& buffer,
                     const std::function<void(std::size_t index, const Result<std::string_view>& bytes)>& fn) const;

  Folder(Folder&& other) noexcept
      : fd_(other.fd_), listed_(other.listed_), short_read_ends_(other.short_read_ends_.load()) {
    other.fd_ = -1;
  }
  Folder& operator=(Folder&& other) noexcept;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder();

 private:
  explicit Folder(int fd) : fd_(fd) {}
  // Whether a short read of a file of this folder's file system is its end, asked once.
  bool short_read_ends() const;

  int fd_ = -1;
  mutable bool listed_ = false;  // the descriptor has been read from: a listing starts over
  // Not asked yet, yes, no: asked on the first read, by whichever thread reads first.
  enum : std::uint8_t { kNotAsked, kEnds, kMayGoOn };
  mutable std::atomic<std::uint8_t> short_read_ends_{kNotAsked};
};

// Memory for reading many files one after another, each whole: a read reuses what the
// reads before it grew, so reading thousands of notes allocates a few times, not once per
// note, and the bytes go straight from the kernel to where they are looked at. What a read
// gives stays valid until the next read or release().
class ReadBuffer {
 public:
  ReadBuffer();
  ~ReadBuffer();
  ReadBuffer(const ReadBuffer&) = delete;
  ReadBuffer& operator=(const ReadBuffer&) = delete;

  // The file's bytes (links followed). Io when it cannot be opened or read (a folder included).
  Result<std::string_view> read_file(const std::filesystem::path& path);
  // Gives the memory back when more than `keep` bytes are held, so that one large file does
  // not keep its size for good.
  void release_beyond(std::size_t keep);

 private:
  friend class Folder;
  // Reads `fd` to its end and closes it; a negative `fd` is the failed open's errno. With
  // `short_read_ends`, a read that stops short of the room it was given, inside a page, is
  // taken for the end.
  Result<std::string_view> read_all(int fd, bool short_read_ends = false);

  // The ring that reads a folder's files many at a time, made on the first such read; none
  // once the kernel refused one or it failed.
  FileRing* ring();
  void drop_ring();

  std::unique_ptr<char[]> data_;
  std::size_t capacity_ = 0;
  std::unique_ptr<FileRing> ring_;
  bool ring_refused_ = false;
};

}  // namespace tamsel::platform
