#include "platform/file_io.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>

#include "base/unicode.h"

namespace tamsel::platform {
namespace fs = std::filesystem;

namespace {

// Closes a descriptor when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now and reports the result (close can report a failed write-back).
  int close() {
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

Result<void> write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(AppError::io_errno(errno));
    }
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Result<std::string> read_up_to(const fs::path& path, std::size_t limit) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return fail(AppError::io_errno(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(AppError::io_errno(errno));
  if (S_ISDIR(st.st_mode)) return fail(AppError::io_errno(EISDIR));
  std::string out;
  if (st.st_size > 0) out.reserve(std::min<std::size_t>(static_cast<std::size_t>(st.st_size), limit));
  char buf[65536];
  while (out.size() < limit) {
    const std::size_t want = std::min(sizeof buf, limit - out.size());
    const ssize_t n = ::read(fd.get(), buf, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(AppError::io_errno(errno));
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

constexpr std::string_view kTempPrefix = ".tamsel-tmp-";
constexpr std::size_t kTempDigits = 16;

// A short name of its own, so a file whose name is near the length limit can still be
// replaced; the leading dot keeps it out of the walks of the notes folder. The writer's
// process id in the name tells a sweep whether the file may still be in use.
std::string temp_name() {
  std::random_device rd;
  const auto r = (static_cast<std::uint64_t>(rd()) << 32) | rd();
  char name[48];
  std::snprintf(name, sizeof name, ".tamsel-tmp-%u-%016llx", static_cast<unsigned>(::getpid()),
                static_cast<unsigned long long>(r));
  return name;
}

bool is_lower_hex(std::string_view digits) {
  for (const char c : digits) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// Gives the temporary file `temp` the name `path` unless something is there already
// (EEXIST). renameat2 does it in one step; on a file system that lacks it a hard link does
// the same, and on one without hard links the name is tested first.
int publish_new_file(const fs::path& temp, const fs::path& path) {
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  if (::link(temp.c_str(), path.c_str()) == 0) {
    ::unlink(temp.c_str());
    return 0;
  }
  if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP) return errno;
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) return EEXIST;
  if (::rename(temp.c_str(), path.c_str()) != 0) return errno;
  return 0;
}

}  // namespace

Result<std::string> read_file(const fs::path& path) { return read_up_to(path, std::string::npos); }

Result<std::string> read_file_prefix(const fs::path& path, std::size_t limit) { return read_up_to(path, limit); }

Result<std::string> read_text_file(const fs::path& path) {
  auto bytes = read_file(path);
  if (!bytes) return bytes;
  if (!unicode::is_valid_utf8(*bytes)) return fail(AppError::io(IoError::invalid_utf8()));
  return bytes;
}

Result<void> write_file_atomic(const fs::path& given, std::string_view content, unsigned mode) {
  // A final link is kept a link: the file it leads to is the one replaced.
  fs::path path = given;
  struct stat lst {};
  if (::lstat(given.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
    char* real = ::realpath(given.c_str(), nullptr);
    if (real != nullptr) {
      path = real;
      std::free(real);
    }
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return fail(AppError::io_errno(EISDIR));
    mode = st.st_mode & 07777;
  }
  const fs::path temp = path.parent_path() / temp_name();
  Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (fd.get() < 0) return fail(AppError::io_errno(errno));

  const auto abandon = [&](int err) {
    ::unlink(temp.c_str());
    return fail(AppError::io_errno(err));
  };
  if (auto w = write_all(fd.get(), content); !w) {
    ::unlink(temp.c_str());
    return w;
  }
  // The mode is set on the descriptor, so the umask does not narrow what the old file had.
  if (::fchmod(fd.get(), mode) != 0) return abandon(errno);
  if (::fsync(fd.get()) != 0) return abandon(errno);
  if (fd.close() != 0) return abandon(errno);
  if (::rename(temp.c_str(), path.c_str()) != 0) return abandon(errno);
  return {};
}

std::optional<TempFileName> parse_temp_file_name(std::string_view name) {
  if (!name.starts_with(kTempPrefix)) return std::nullopt;
  name.remove_prefix(kTempPrefix.size());
  if (name.size() < kTempDigits || !is_lower_hex(name.substr(name.size() - kTempDigits))) return std::nullopt;
  name.remove_suffix(kTempDigits);
  if (name.empty()) return TempFileName{std::nullopt};  // the form without a writer
  // "<pid>-": decimal, without leading zeros, within 32 bits.
  if (!name.ends_with('-')) return std::nullopt;
  name.remove_suffix(1);
  if (name.empty() || name.size() > 10 || name.front() == '0') return std::nullopt;
  std::uint64_t pid = 0;
  for (const char c : name) {
    if (c < '0' || c > '9') return std::nullopt;
    pid = pid * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (pid > UINT32_MAX) return std::nullopt;
  return TempFileName{static_cast<std::uint32_t>(pid)};
}

bool is_temp_file_name(std::string_view name) { return parse_temp_file_name(name).has_value(); }

Result<void> create_file_exclusive(const fs::path& path, std::string_view content, unsigned mode, Flush flush) {
  // A name that is already taken fails before anything is written.
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) return fail(AppError::io_errno(EEXIST));
  const fs::path temp = path.parent_path() / temp_name();
  Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
  if (fd.get() < 0) return fail(AppError::io_errno(errno));
  const auto abandon = [&](int err) {
    ::unlink(temp.c_str());
    return fail(AppError::io_errno(err));
  };
  if (auto w = write_all(fd.get(), content); !w) {
    ::unlink(temp.c_str());
    return w;
  }
  if (flush == Flush::now && ::fsync(fd.get()) != 0) return abandon(errno);
  if (fd.close() != 0) return abandon(errno);
  if (const int err = publish_new_file(temp, path); err != 0) return abandon(err);
  return {};
}

Result<void> flush_file_system(const fs::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return fail(AppError::io_errno(errno));
  if (::syncfs(fd.get()) != 0) return fail(AppError::io_errno(errno));
  return {};
}

Result<void> overwrite_file(const fs::path& path, std::string_view content, unsigned mode) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, mode));
  if (fd.get() < 0) return fail(AppError::io_errno(errno));
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = ::pwrite(fd.get(), content.data() + done, content.size() - done, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(AppError::io_errno(errno));
    }
    done += static_cast<std::size_t>(n);
  }
  if (::ftruncate(fd.get(), static_cast<off_t>(content.size())) != 0) return fail(AppError::io_errno(errno));
  if (fd.close() != 0) return fail(AppError::io_errno(errno));
  return {};
}

Result<void> append_file(const fs::path& path, std::string_view content, unsigned mode) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, mode));
  if (fd.get() < 0) return fail(AppError::io_errno(errno));
  if (auto w = write_all(fd.get(), content); !w) return w;
  if (fd.close() != 0) return fail(AppError::io_errno(errno));
  return {};
}

}  // namespace tamsel::platform
