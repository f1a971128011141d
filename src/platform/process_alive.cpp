#include "platform/process_alive.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

namespace tamsel::platform {

bool process_is_running(std::uint32_t pid) {
  // kill(0, ...) addresses this process's group and a negative pid another group; neither
  // says anything about one process.
  if (pid == 0 || pid > static_cast<std::uint32_t>(std::numeric_limits<pid_t>::max())) return false;
  if (::kill(static_cast<pid_t>(pid), 0) == 0) return true;
  return errno != ESRCH;
}

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(::getpid()); }

}  // namespace tamsel::platform
