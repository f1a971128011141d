// Starting helper programs: by an argument vector, never through a shell, so no argument
// (a link, a path) is ever read as shell syntax.
//
// run_program_and_wait: the child reads nothing (standard input is /dev/null) and its
// standard output goes to /dev/null: the agent server speaks its protocol on this
// process's standard output, and a helper writing there would corrupt it. Standard error
// is shared.
// run_captured: the child's two output streams are collected, within a time limit after
// which the child and everything it started are killed.
#pragma once

#include <chrono>
#include <cstddef>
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

// What a program run by run_captured did.
struct CapturedRun {
  bool timed_out = false;  // killed with its whole process group at the time limit
  int exit_code = 0;       // 128 + the signal number when a signal ended it
  std::string out;         // the first `keep_bytes` bytes of standard output
  std::string err;         // and of standard error
};

// Runs `program` (a path; not looked up on PATH) with `args` in a process group of its
// own, standard input /dev/null, standard output and standard error read through pipes.
// Waits until the program has ended and both pipes are closed; of each stream the first
// `keep_bytes` bytes are kept and the rest is read and dropped. When that takes longer
// than `timeout`, the whole process group (the program and whatever it started) is killed
// and reaped, and the run is given as timed out. Io with the errno when it cannot be
// started.
Result<CapturedRun> run_captured(const std::string& program, const std::vector<std::string>& args,
                                 std::chrono::milliseconds timeout, std::size_t keep_bytes);

}  // namespace tamsel::platform
