#include "shell/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <utility>

namespace tamsel::shell {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxMessageBytes = 1024 * 1024;
constexpr int kReadTimeoutMs = 2000;
constexpr int kReceiptTimeoutMs = 5000;

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

std::optional<sockaddr_un> socket_address(const fs::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string text = path.string();
  if (text.size() >= sizeof(addr.sun_path)) return std::nullopt;
  std::memcpy(addr.sun_path, text.c_str(), text.size() + 1);
  return addr;
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Reads until the peer ends its side, `limit` bytes at most, waiting `timeout_ms` in all.
std::optional<std::string> read_all(int fd, std::size_t limit, int timeout_ms) {
  std::string out;
  char buffer[4096];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) return out;
    out.append(buffer, static_cast<std::size_t>(n));
    if (out.size() > limit) return std::nullopt;
  }
}

// Connects and hands the launch over; true once the running instance confirmed it.
Result<bool> try_forward(const sockaddr_un& addr, const Launch& self) {
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return fail(AppError::io_errno(errno));
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno == ECONNREFUSED || errno == ENOENT) return false;
    return fail(AppError::io_errno(errno));
  }
  if (!write_all(fd.get(), encode_launch(self)) || ::shutdown(fd.get(), SHUT_WR) != 0) {
    return fail(AppError::io_errno(errno));
  }
  const auto receipt = read_all(fd.get(), 16, kReceiptTimeoutMs);
  if (!receipt || *receipt != "ok") {
    return fail(AppError::other("the running Tamsel did not confirm the launch"));
  }
  return true;
}

}  // namespace

Result<fs::path> instance_socket_path(const platform::Env& env) {
  if (const auto runtime = env("XDG_RUNTIME_DIR"); runtime && fs::path(*runtime).is_absolute()) {
    return fs::path(*runtime) / "app.tamsel.sock";
  }
  auto folder = platform::ensure_user_folder(env);
  if (!folder) return fail(folder.error());
  return *folder / "instance.sock";
}

std::string encode_launch(const Launch& launch) {
  std::string out = launch.cwd;
  out.push_back('\0');
  for (const std::string& a : launch.argv) {
    out += a;
    out.push_back('\0');
  }
  return out;
}

std::optional<Launch> decode_launch(std::string_view message) {
  std::vector<std::string> parts;
  while (!message.empty()) {
    const std::size_t end = message.find('\0');
    if (end == std::string_view::npos) return std::nullopt;  // every part ends with NUL
    parts.emplace_back(message.substr(0, end));
    message.remove_prefix(end + 1);
  }
  if (parts.empty()) return std::nullopt;
  Launch launch;
  launch.cwd = std::move(parts.front());
  launch.argv.assign(std::make_move_iterator(parts.begin() + 1), std::make_move_iterator(parts.end()));
  return launch;
}

Result<InstanceServer::Outcome> InstanceServer::acquire(const fs::path& socket, const Launch& self,
                                                        Callback callback) {
  const auto addr = socket_address(socket);
  if (!addr) return fail(AppError::other("the instance socket path is too long: " + socket.string()));

  auto forwarded = try_forward(*addr, self);
  if (!forwarded) return fail(forwarded.error());
  if (*forwarded) return Outcome(Forwarded{});

  // Starts that race each other take turns here: the one that finds no listener after
  // taking the lock binds the socket, the others then reach it.
  const fs::path lock_path = socket.string() + ".lock";
  Fd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (lock.get() < 0) return fail(AppError::io_errno(errno));
  while (::flock(lock.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return fail(AppError::io_errno(errno));
  }
  forwarded = try_forward(*addr, self);
  if (!forwarded) return fail(forwarded.error());
  if (*forwarded) return Outcome(Forwarded{});

  // Nobody listens: a socket file left by a program that ended without removing it.
  ::unlink(socket.c_str());
  Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (listener.get() < 0) return fail(AppError::io_errno(errno));
  // Made 0600 from the start: the mask applies to the socket file that bind creates.
  const mode_t old_mask = ::umask(0177);
  const int bound = ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr);
  const int bind_errno = errno;
  ::umask(old_mask);
  if (bound != 0) return fail(AppError::io_errno(bind_errno));
  if (::listen(listener.get(), 16) != 0) return fail(AppError::io_errno(errno));
  Fd stop(::eventfd(0, EFD_CLOEXEC));
  if (stop.get() < 0) return fail(AppError::io_errno(errno));
  return Outcome(std::unique_ptr<InstanceServer>(
      new InstanceServer(socket, listener.release(), stop.release(), std::move(callback))));
}

InstanceServer::InstanceServer(fs::path socket, int listen_fd, int stop_fd, Callback callback)
    : socket_(std::move(socket)), listen_fd_(listen_fd), stop_fd_(stop_fd), callback_(std::move(callback)) {
  thread_ = std::thread([this] { serve(); });
}

InstanceServer::~InstanceServer() {
  const std::uint64_t one = 1;
  (void)!::write(stop_fd_, &one, sizeof one);
  if (thread_.joinable()) thread_.join();
  ::unlink(socket_.c_str());
  ::close(listen_fd_);
  ::close(stop_fd_);
}

void InstanceServer::serve() {
  while (true) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    if ((fds[0].revents & POLLIN) == 0) continue;
    Fd peer(::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC));
    if (peer.get() < 0) continue;
    // Only the same user may hand launches over, whatever the socket file allows.
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(peer.get(), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid()) continue;
    const auto message = read_all(peer.get(), kMaxMessageBytes, kReadTimeoutMs);
    if (!message) continue;
    auto launch = decode_launch(*message);
    if (!launch) continue;
    (void)write_all(peer.get(), "ok");
    callback_(std::move(*launch));
  }
}

}  // namespace tamsel::shell
