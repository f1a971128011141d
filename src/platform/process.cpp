#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <algorithm>
#include <thread>
#include <utility>

extern char** environ;

namespace tamsel::platform {

namespace {

// posix_spawn's file actions, released on every path out.
class FileActions {
 public:
  FileActions() { ok_ = posix_spawn_file_actions_init(&actions_) == 0; }
  ~FileActions() {
    if (ok_) posix_spawn_file_actions_destroy(&actions_);
  }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  bool ok() const { return ok_; }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
  bool ok_ = false;
};

// A file descriptor closed on every path out.
class OwnedFd {
 public:
  OwnedFd() = default;
  explicit OwnedFd(int fd) : fd_(fd) {}
  ~OwnedFd() { reset(); }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  OwnedFd& operator=(OwnedFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

int exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

// Waits for `pid` to end, retrying when a signal interrupts the wait.
Result<int> reap(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return fail(AppError::io_errno(errno));
  }
  return exit_code_of(status);
}

}  // namespace

Result<int> run_program_and_wait(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  FileActions actions;
  if (!actions.ok()) return fail(AppError::io_errno(ENOMEM));
  if (int err = posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0); err != 0) {
    return fail(AppError::io_errno(err));
  }
  if (int err = posix_spawn_file_actions_addopen(actions.get(), 1, "/dev/null", O_WRONLY, 0); err != 0) {
    return fail(AppError::io_errno(err));
  }

  pid_t pid = 0;
  if (int err = posix_spawnp(&pid, program.c_str(), actions.get(), nullptr, argv.data(), environ); err != 0) {
    return fail(AppError::io_errno(err));
  }
  return reap(pid);
}

Result<CapturedRun> run_captured(const std::string& program, const std::vector<std::string>& args,
                                 std::chrono::milliseconds timeout, std::size_t keep_bytes) {
  using Steady = std::chrono::steady_clock;
  const Steady::time_point deadline = Steady::now() + timeout;

  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // Close-on-exec everywhere, so that a program another thread starts meanwhile does not
  // inherit a write end and keep the pipe open.
  std::array<OwnedFd, 2> read_ends;
  std::array<OwnedFd, 2> write_ends;
  for (std::size_t i = 0; i < 2; ++i) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return fail(AppError::io_errno(errno));
    read_ends[i] = OwnedFd(fds[0]);
    write_ends[i] = OwnedFd(fds[1]);
  }

  FileActions actions;
  if (!actions.ok()) return fail(AppError::io_errno(ENOMEM));
  if (int err = posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0); err != 0) {
    return fail(AppError::io_errno(err));
  }
  for (std::size_t i = 0; i < 2; ++i) {
    const int target = i == 0 ? STDOUT_FILENO : STDERR_FILENO;
    if (int err = posix_spawn_file_actions_adddup2(actions.get(), write_ends[i].get(), target); err != 0) {
      return fail(AppError::io_errno(err));
    }
  }
  // A process group of its own, so that a time-out ends everything the program started.
  posix_spawnattr_t attr;
  if (int err = posix_spawnattr_init(&attr); err != 0) return fail(AppError::io_errno(err));
  posix_spawnattr_setflags(&attr, static_cast<short>(POSIX_SPAWN_SETPGROUP));
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), actions.get(), &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (spawned != 0) return fail(AppError::io_errno(spawned));
  for (OwnedFd& w : write_ends) w.reset();

  CapturedRun run;
  std::array<std::string*, 2> sinks = {&run.out, &run.err};
  const auto kill_group = [&]() -> Result<CapturedRun> {
    // The program is not reaped before this, so its process group id still names its group.
    ::kill(-pid, SIGKILL);
    auto code = reap(pid);
    if (!code) return fail(code.error());
    run.timed_out = true;
    run.exit_code = *code;
    return run;
  };
  const auto remaining_ms = [&]() {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()).count();
    return left < 0 ? 0 : static_cast<int>(std::min<long long>(left, 1000));
  };

  std::array<char, 65536> buffer{};
  while (read_ends[0].get() >= 0 || read_ends[1].get() >= 0) {
    if (Steady::now() >= deadline) return kill_group();
    std::array<pollfd, 2> polled{};
    nfds_t count = 0;
    std::array<std::size_t, 2> which{};
    for (std::size_t i = 0; i < 2; ++i) {
      if (read_ends[i].get() < 0) continue;
      polled[count] = pollfd{read_ends[i].get(), POLLIN, 0};
      which[count++] = i;
    }
    const int ready = ::poll(polled.data(), count, remaining_ms());
    if (ready < 0 && errno != EINTR) {
      const int err = errno;
      (void)kill_group();
      return fail(AppError::io_errno(err));
    }
    for (nfds_t k = 0; ready > 0 && k < count; ++k) {
      if (polled[k].revents == 0) continue;
      const std::size_t i = which[k];
      const ssize_t n = ::read(read_ends[i].get(), buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        read_ends[i].reset();
        continue;
      }
      std::string& sink = *sinks[i];
      const std::size_t room = keep_bytes - std::min(keep_bytes, sink.size());
      sink.append(buffer.data(), std::min(room, static_cast<std::size_t>(n)));
    }
  }

  // Both streams are closed; the program may still be finishing.
  while (true) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      run.exit_code = exit_code_of(status);
      return run;
    }
    if (done < 0 && errno != EINTR) return fail(AppError::io_errno(errno));
    if (Steady::now() >= deadline) return kill_group();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace tamsel::platform
