// The process entry: the command-line tool is offered the arguments first; only when it
// declines them does the desktop application start.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "platform/clock.h"
#include "platform/signals.h"
#include "platform/user_dirs.h"

namespace {

// Exit code of a fatal error on the way to the desktop application.
constexpr int kFatalExitCode = 101;

int process_main(int argc, char** argv) {
  // A reader that goes away or a file-size limit makes writes fail with an error the command
  // answers, rather than killing the process halfway through a write.
  tamsel::platform::ignore_write_signals();
  const std::vector<std::string> args(argv + 1, argv + argc);
  const tamsel::platform::SystemClock clock;
  const tamsel::cli::CliRun run{
      .env = tamsel::platform::process_env(),
      .clock = clock,
      .in = std::cin,
      .out = std::cout,
      .err = std::cerr,
      .stdin_is_terminal = isatty(STDIN_FILENO) == 1,
  };
  if (const auto code = tamsel::cli::run_cli(args, run)) {
    // The command has run: end here, with nothing of the desktop application created.
    std::cout.flush();
    std::fflush(nullptr);
    std::_Exit(*code);
  }
  std::cerr << "tamsel: the desktop application is not part of this build; "
               "run `tamsel --help` for the command-line tool\n";
  return kFatalExitCode;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return process_main(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "tamsel: " << e.what() << '\n';
  } catch (...) {
    std::cerr << "tamsel: fatal error\n";
  }
  return kFatalExitCode;
}
