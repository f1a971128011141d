// The process entry: the command-line tool is offered the arguments first; only when it
// declines them does the desktop application start. The desktop part is a library of its
// own beside the executable (libtamsel_desktop.so), loaded only then: the command line and
// the agent server never load GTK or WebKit.
#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "app/desktop.h"
#include "cli/commands.h"
#include "platform/clock.h"
#include "platform/signals.h"
#include "platform/user_dirs.h"

namespace {

// Exit code of a fatal error on the way to the desktop application.
constexpr int kFatalExitCode = 101;

// The desktop library beside the executable, loaded and run; 101 when it cannot be loaded.
int run_desktop(int argc, char** argv) {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) {
    std::cerr << "tamsel: cannot find the program's own folder: " << ec.message() << '\n';
    return kFatalExitCode;
  }
  const std::filesystem::path library = self.parent_path() / "libtamsel_desktop.so";
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    std::cerr << "tamsel: cannot load the desktop application: " << dlerror() << '\n';
    return kFatalExitCode;
  }
  auto* entry = reinterpret_cast<TamselDesktopMain>(dlsym(handle, TAMSEL_DESKTOP_ENTRY));
  if (entry == nullptr) {
    std::cerr << "tamsel: the desktop library has no entry " TAMSEL_DESKTOP_ENTRY "\n";
    return kFatalExitCode;
  }
  return entry(argc, argv);
}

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
  const int code = run_desktop(argc, argv);
  // The desktop application has ended: the process ends here, without running the
  // destructors of the toolkit's objects, which are not made to run at exit.
  std::cout.flush();
  std::fflush(nullptr);
  std::_Exit(code);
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
