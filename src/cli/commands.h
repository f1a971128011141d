// The command-line tool: `tamsel <command> [options]`.
//
// run_cli looks at the first argument. A help or version word prints its text; one of the
// 15 command words resolves the vault and access level (--vault, TAMSEL_VAULT, the
// settings; --access only lowers the level) and makes one tool call through call_tool, or
// serves MCP over standard input and output for `mcp`. Anything else is not the tool's:
// run_cli answers none and the process goes on to the desktop application.
//
// Every failure is one line "tamsel: {}" on standard error and exit code 1, with nothing on
// standard output. The streams, the environment and the clock are passed in, so the
// process hands over its own and tests their own.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/app_api.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/user_dirs.h"
#include "records/enums.h"

namespace tamsel::cli {

inline constexpr std::string_view kVersionLine = "tamsel 0.17.0";

// The help text, without its final line feed.
std::string_view usage_text();

// What one run reads and writes.
struct CliRun {
  platform::Env env;
  const platform::Clock& clock;
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  // Whether standard input is a terminal: then nothing is read from it as piped text.
  bool stdin_is_terminal = true;
  // How `open` starts the system's URL handler.
  platform::ProgramRunner run_program = platform::run_program_and_wait;
};

// The exit code when the first argument is a help, version or command word; none when
// there are no arguments or the first one is anything else.
std::optional<int> run_cli(const std::vector<std::string>& args, const CliRun& run);

// The arguments after the command word: options with their values (the first occurrence of
// a name counts) and the positional words in order.
struct CliArgs {
  std::map<std::string, std::string, std::less<>> options;
  std::vector<std::string> words;
};

// An argument of more than two characters beginning with "--" is an option taking the next
// argument as its value, whatever it is; everything else is a word. Fails with
// "--{name} needs a value" for an option at the end.
std::expected<CliArgs, std::string> split_cli_args(const std::vector<std::string>& rest);

// "off"; "read", "readonly", "read-only"; "write", "readwrite", "read-write"; "full",
// "destructive". Anything else is none.
std::optional<CliAccess> parse_access_level(std::string_view word);

// An unsigned 64-bit decimal number with an optional leading "+", nothing else around it.
std::optional<std::uint64_t> parse_cli_number(std::string_view text);

// Everything on `in` when it is not a terminal and what was read is UTF-8; else "".
std::string read_piped_stdin(std::istream& in, bool is_terminal);

// Runs one command other than `mcp` in `vault` and writes its text to `run.out`, without a
// final line feed; or gives the error text, with nothing written (also for a word that is
// no such command).
std::expected<void, std::string> run_cli_command(std::string_view command, const CliArgs& args,
                                                 const VaultContext& vault, const CliRun& run);

}  // namespace tamsel::cli
