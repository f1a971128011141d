// Whether a process still runs, asked of the kernel without starting any helper program,
// and this process's own id.
//
// Agent connections register themselves by process id; the desktop application asks here
// whether the process behind a registration is still there. kill(pid, 0) sends no signal:
// it only checks that the process exists and could be signalled. A process that exists
// but belongs to another user (EPERM) runs; only ESRCH says that it is gone. When the
// kernel answers anything else the process is taken to run, so that a registration is
// never thrown away on a doubt. A child that has ended but was not yet reaped still
// exists; once reaped it is gone.
#pragma once

#include <cstdint>
#include <functional>

namespace tamsel::platform {

// True while process `pid` exists. Ids that cannot name a single process (0, and those
// beyond the largest pid_t, which kill() would read as process groups) are never running.
bool process_is_running(std::uint32_t pid);

// The shape of process_is_running, for callers that let tests decide who runs.
using ProcessProbe = std::function<bool(std::uint32_t pid)>;

// The id of the calling process.
std::uint32_t current_process_id();

}  // namespace tamsel::platform
