/*
 * Lets a start either hand its launch to a listener on a Unix socket or become that listener. A
 * start first tries to connect and send. If nobody listens, it tries again under a file lock, and
 * then binds the socket and starts a thread that polls the listening socket, a stop descriptor and
 * the connected peers. The sender closes its writing side to mark the end of its message. The
 * listener decodes what arrived, answers "ok", closes the connection and then runs the callback on
 * its own thread.
 */
#include "shell/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <utility>

namespace tamsel::shell {

namespace fs = std::filesystem;

namespace {

// The limit counts the NUL bytes too. The listener tests it after each append, so a message of
// exactly 1048576 bytes passes and one byte more drops the peer without a receipt.
constexpr std::size_t kMaxMessageBytes = 1024 * 1024;
// Counted from the moment a peer is accepted; later bytes do not extend it.
constexpr int kReadTimeoutMs = 2000;
constexpr std::size_t kMaxPeers = 32;
// Each attempt opens a new connection and waits for the full receipt timeout, so with a timeout of
// 5000 ms a silent listener holds a start for about 15 s.
constexpr int kHandoverAttempts = 3;

// The one owner of a descriptor, which it closes when destroyed; -1 stands for none. Moving leaves
// -1 in the source, so peers can move between vectors without a descriptor being closed twice.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = other.release();
    }
    return *this;
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// The path must fit with its final NUL. Where sun_path has 108 bytes, as on Linux, 107 characters
// pass and 108 give none, rather than a shortened path that names another file.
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
    // MSG_NOSIGNAL turns a peer that has gone into an error here; without it SIGPIPE would by
    // default end the program. A send may take a part of the data, and the loop goes on with the
    // rest.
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
    // Worked out anew in every round, so neither an interrupted poll nor a peer that sends byte by
    // byte stretches the total wait.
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
    // The peer's end of stream is the one way to succeed; a timeout, an error or too many bytes
    // gives none, even when some data has come.
    if (n == 0) return out;
    out.append(buffer, static_cast<std::size_t>(n));
    if (out.size() > limit) return std::nullopt;
  }
}

// NoListener is the one result that lets acquire go on towards binding; after Confirmed or
// Unanswered the start must not take the socket.
enum class Handover { NoListener, Confirmed, Unanswered };

// Connects and hands the launch over. Unanswered: somebody listens but sent no receipt in
// time (a running instance that is busy, or a peer that is not one).
Result<Handover> try_forward(const sockaddr_un& addr, const Launch& self, int receipt_timeout_ms) {
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return fail(AppError::io_errno(errno));
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    // ENOENT means there is no socket file, ECONNREFUSED that a file exists with nobody listening
    // behind it. Both count as a free place; any other failure is reported as an error.
    if (errno == ECONNREFUSED || errno == ENOENT) return Handover::NoListener;
    return fail(AppError::io_errno(errno));
  }
  // The shutdown is part of the protocol: the listener decodes a message after reading the end of
  // the stream, so without it no receipt would come. The reading side stays open for the answer.
  if (!write_all(fd.get(), encode_launch(self)) || ::shutdown(fd.get(), SHUT_WR) != 0) {
    return Handover::Unanswered;
  }
  const auto receipt = read_all(fd.get(), 16, receipt_timeout_ms);
  return receipt && *receipt == "ok" ? Handover::Confirmed : Handover::Unanswered;
}

// Hands the launch over, asking again while a listener leaves it unanswered.
Result<Handover> forward_with_retries(const sockaddr_un& addr, const Launch& self, int receipt_timeout_ms) {
  Result<Handover> last = Handover::Unanswered;
  for (int attempt = 0; attempt < kHandoverAttempts; ++attempt) {
    last = try_forward(addr, self, receipt_timeout_ms);
    // Errors, NoListener and Confirmed are final at once; only Unanswered is worth another
    // attempt.
    if (!last || *last != Handover::Unanswered) return last;
  }
  return last;
}

// One peer of the listener, read without blocking the others.
struct Peer {
  Fd fd;
  std::string message;
  std::chrono::steady_clock::time_point deadline;
};

}  // namespace

Result<fs::path> instance_socket_path(const platform::Env& env) {
  // A relative path is passed over because it would depend on the working folder, and two starts
  // could then look for each other in different places.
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

// Empty parts are kept: "/c", "tamsel", "" and "x", each followed by NUL, give the folder "/c" and
// three arguments, the second of them empty. A folder alone decodes to a launch with no arguments.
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
                                                        Callback callback, int receipt_timeout_ms) {
  const auto addr = socket_address(socket);
  if (!addr) return fail(AppError::other("the instance socket path is too long: " + socket.string()));

  auto forwarded = forward_with_retries(*addr, self, receipt_timeout_ms);
  if (!forwarded) return fail(forwarded.error());
  if (*forwarded == Handover::Confirmed) return Outcome(Forwarded{});
  if (*forwarded == Handover::Unanswered) return Outcome(Unanswered{});

  // Starts that race each other take turns here: the one that finds no listener after
  // taking the lock binds the socket, the others then reach it.
  const fs::path lock_path = socket.string() + ".lock";
  // The lock lasts until this descriptor closes at the return, which is after listen has
  // succeeded. The next start to get the lock therefore finds a socket it can connect to. The lock
  // file itself stays on disk.
  Fd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (lock.get() < 0) return fail(AppError::io_errno(errno));
  while (::flock(lock.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return fail(AppError::io_errno(errno));
  }
  // Asked again because another start may have bound the socket while this one waited for the
  // lock; without this the unlink below would remove a live instance's socket.
  forwarded = forward_with_retries(*addr, self, receipt_timeout_ms);
  if (!forwarded) return fail(forwarded.error());
  if (*forwarded == Handover::Confirmed) return Outcome(Forwarded{});
  if (*forwarded == Handover::Unanswered) return Outcome(Unanswered{});

  // Nobody listens: a socket file left by a program that ended without removing it.
  ::unlink(socket.c_str());
  Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (listener.get() < 0) return fail(AppError::io_errno(errno));
  // Made 0600 from the start: the mask applies to the socket file that bind creates.
  const mode_t old_mask = ::umask(0177);
  const int bound = ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr);
  // Kept before the mask is restored, so that a later call cannot replace the reason bind failed.
  const int bind_errno = errno;
  ::umask(old_mask);
  if (bound != 0) return fail(AppError::io_errno(bind_errno));
  if (::listen(listener.get(), 16) != 0) return fail(AppError::io_errno(errno));
  Fd stop(::eventfd(0, EFD_CLOEXEC));
  if (stop.get() < 0) return fail(AppError::io_errno(errno));
  // The descriptors pass to the server here, and its destructor closes them; on the earlier
  // returns the Fd objects do so.
  return Outcome(std::unique_ptr<InstanceServer>(
      new InstanceServer(socket, listener.release(), stop.release(), std::move(callback))));
}

InstanceServer::InstanceServer(fs::path socket, int listen_fd, int stop_fd, Callback callback)
    : socket_(std::move(socket)), listen_fd_(listen_fd), stop_fd_(stop_fd), callback_(std::move(callback)) {
  // Started in the body, once every member is set, because serve uses the descriptors and the
  // callback at once.
  thread_ = std::thread([this] { serve(); });
}

InstanceServer::~InstanceServer() {
  // An eventfd takes an 8-byte value. The write makes it readable, which wakes poll and ends
  // serve. The join then waits for a running callback, so the server must not be destroyed from
  // within its callback: a thread cannot join itself.
  const std::uint64_t one = 1;
  (void)!::write(stop_fd_, &one, sizeof one);
  if (thread_.joinable()) thread_.join();
  ::unlink(socket_.c_str());
  ::close(listen_fd_);
  ::close(stop_fd_);
}

// Peers are read side by side, each within its own deadline, so a peer that connects and
// stays silent delays nobody else.
void InstanceServer::serve() {
  using Clock = std::chrono::steady_clock;
  std::vector<Peer> peers;
  while (true) {
    // Slots 0 and 1 are the listening socket and the stop descriptor, and peer i has slot i + 2.
    // The order of peers must not change between this and the loop that reads revents.
    std::vector<pollfd> fds{{listen_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    // With no peers poll waits without limit; otherwise it wakes for the nearest deadline.
    int wait_ms = -1;
    const auto now = Clock::now();
    for (const Peer& peer : peers) {
      fds.push_back({peer.fd.get(), POLLIN, 0});
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(peer.deadline - now).count();
      // The cast cuts off fractions, so 0.4 ms left becomes 0 and then 1. Without the added
      // millisecond the loop would spin through polls of zero length until the deadline had
      // passed.
      const int left_ms = static_cast<int>(std::max<long long>(0, left)) + 1;
      wait_ms = wait_ms < 0 ? left_ms : std::min(wait_ms, left_ms);
    }
    if (::poll(fds.data(), fds.size(), wait_ms) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;

    std::vector<Launch> arrived;
    const auto after = Clock::now();
    std::vector<Peer> still;
    for (std::size_t i = 0; i < peers.size(); ++i) {
      Peer& peer = peers[i];
      bool done = false;
      bool keep = after < peer.deadline;
      if ((fds[i + 2].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        char buffer[4096];
        const ssize_t n = ::recv(peer.fd.get(), buffer, sizeof buffer, MSG_DONTWAIT);
        // The end of the stream wins over the deadline: a message completed in the round in which
        // its time runs out is still decoded.
        if (n == 0) {
          done = true;
        } else if (n > 0) {
          peer.message.append(buffer, static_cast<std::size_t>(n));
          if (peer.message.size() > kMaxMessageBytes) keep = false;
        } else if (errno != EINTR && errno != EAGAIN) {
          keep = false;
        }
      }
      if (done) {
        if (auto launch = decode_launch(peer.message)) {
          (void)write_all(peer.fd.get(), "ok");
          arrived.push_back(std::move(*launch));
        }
        // The peer is left out of `still`, so its descriptor closes when `peers` is replaced
        // below. The sender needs that close, since it reads the receipt up to the end of the
        // stream.
        continue;
      }
      if (keep) still.push_back(std::move(peer));
    }
    peers = std::move(still);

    // Accepted after the peers have been read, so the new entry cannot upset the slot numbers of
    // this round. It is first polled in the next one.
    if ((fds[0].revents & POLLIN) != 0) {
      Fd peer(::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
      // Only the same user may hand launches over, whatever the socket file allows.
      ucred cred{};
      socklen_t len = sizeof cred;
      if (peer.get() >= 0 && ::getsockopt(peer.get(), SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 &&
          cred.uid == ::getuid()) {
        // With too many peers waiting, the one that has waited longest makes room.
        if (peers.size() >= kMaxPeers) peers.erase(peers.begin());
        peers.push_back(Peer{Fd(peer.release()), {}, Clock::now() + std::chrono::milliseconds(kReadTimeoutMs)});
      }
    }
    // Run last, when the receipts are written and those connections closed, so a slow callback
    // does not delay the answer to the launches it is called for. It does hold up the next round
    // of polling.
    for (Launch& launch : arrived) callback_(std::move(launch));
  }
}

}  // namespace tamsel::shell
