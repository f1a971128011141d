// One desktop program per user: the first start listens on a Unix socket (mode 0600) in
// $XDG_RUNTIME_DIR, or in the per-user folder when that is not set; a later start that
// reaches the desktop path connects, hands over its arguments and working folder, waits
// for the receipt and ends with exit code 0. A listener that leaves the launch unanswered
// after a few attempts is still a running instance: the start must not become a second one.
//
// The message is the working folder and then every argument, each ended by a NUL byte
// (neither can hold one), so any bytes of a path travel unchanged. The listener accepts
// only peers of the same user (SO_PEERCRED) and reads them side by side, at most 1 MiB
// from each and for at most two seconds each.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "base/error.h"
#include "platform/user_dirs.h"

namespace tamsel::shell {

struct Launch {
  std::vector<std::string> argv;  // with the program path first
  std::string cwd;
};

// $XDG_RUNTIME_DIR/app.tamsel.sock when XDG_RUNTIME_DIR is an absolute path, else
// "instance.sock" in the per-user folder (made when missing); none when neither exists.
Result<std::filesystem::path> instance_socket_path(const platform::Env& env);

class InstanceServer {
 public:
  using Callback = std::function<void(Launch)>;

  // The outcome of a start: this process is the one instance (listening, `callback`
  // called on the listener's thread for every later launch), its launch was handed to
  // the running one, or a listener never confirmed it (the start must end).
  struct Forwarded {};
  struct Unanswered {};
  using Outcome = std::variant<std::unique_ptr<InstanceServer>, Forwarded, Unanswered>;

  static constexpr int kReceiptTimeoutMs = 5000;
  static Result<Outcome> acquire(const std::filesystem::path& socket, const Launch& self, Callback callback,
                                 int receipt_timeout_ms = kReceiptTimeoutMs);

  // Stops listening and removes the socket.
  ~InstanceServer();
  InstanceServer(const InstanceServer&) = delete;
  InstanceServer& operator=(const InstanceServer&) = delete;

 private:
  InstanceServer(std::filesystem::path socket, int listen_fd, int stop_fd, Callback callback);
  void serve();

  std::filesystem::path socket_;
  int listen_fd_;
  int stop_fd_;
  Callback callback_;
  std::thread thread_;
};

// The wire form of a launch, and back (none for a message without a working folder).
std::string encode_launch(const Launch& launch);
std::optional<Launch> decode_launch(std::string_view message);

}  // namespace tamsel::shell
