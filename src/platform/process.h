// Starting helper programs: by an argument vector, never through a shell, so no argument
// (a link, a path) is ever read as shell syntax.
//
// The child reads nothing (standard input is /dev/null) and its standard output goes to
// /dev/null: the agent server speaks its protocol on this process's standard output, and
// a helper writing there would corrupt it. Standard error is shared.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/error.h"

namespace tamsel::platform {

// Runs `program` (looked up on PATH when the name holds no "/") with `args` after the
// program name, and waits for it to end. Gives its exit code (128 + the signal number when
// a signal ended it); Io with the errno when it cannot be started.
Result<int> run_program_and_wait(const std::string& program, const std::vector<std::string>& args);

// The shape of run_program_and_wait, for callers that let tests stand in for the system.
using ProgramRunner = std::function<Result<int>(const std::string& program, const std::vector<std::string>& args)>;

}  // namespace tamsel::platform
