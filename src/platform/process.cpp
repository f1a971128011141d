#include "platform/process.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <fcntl.h>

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
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return fail(AppError::io_errno(errno));
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

}  // namespace tamsel::platform
