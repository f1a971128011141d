/*
 * Turns the words of one command line into a single tool call and prints the answer. run_cli sorts
 * out the first word, splits the rest into options and words, settles the vault and access level,
 * and then either serves MCP or hands over to run_cli_command. The kCommands table ties the steps
 * together: a row gives the usage line, the tool's name, the function that builds its JSON
 * arguments and the way its answer is printed. An argument builder may fail, which ends the run
 * before a tool is called. Standard input is shared through PipedText, so a builder can ask for it
 * more than once.
 */
#include "cli/commands.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <istream>
#include <iterator>
#include <ostream>
#include <utility>

#include <nlohmann/json.hpp>

#include "mcp/mcp.h"
#include "tools/tools.h"
#include "records/json_codec.h"
#include "base/unicode.h"
#include "user_folder/usage.h"
#include "vault_store/temp_files.h"

namespace tamsel::cli {

namespace {

using nlohmann::json;

// The usage text around the list of commands, which the table below gives.
constexpr std::string_view kUsageHead =
    "tamsel — your notes vault from the command line\n"
    "\n"
    "USAGE\n"
    "  tamsel <command> [options]\n"
    "\n"
    "COMMANDS\n";
constexpr std::string_view kUsageTail =
    "\n"
    "Text can also be piped:  echo \"shipped\" | tamsel journal add\n"
    "\n"
    "OPTIONS\n"
    "  --vault <folder>   Vault to use (default: TAMSEL_VAULT, else the one Tamsel last opened)\n"
    "  --access <level>   Lower what this run may do: read | write | full\n"
    "\n"
    "What a vault allows (off, read-only, read & write, full) is set in Tamsel's\n"
    "Settings, and options can only lower it.\n"
    "\n"
    "AI agents:  claude mcp add tamsel -- tamsel mcp";

// run_cli tests these before the command table, so a command given one of these words could not be
// reached.
constexpr std::array<std::string_view, 3> kHelpWords{"-h", "help", "--help"};
// The case counts: "-V" is a version word, while "-v" is no word of the tool and makes run_cli
// answer none.
constexpr std::array<std::string_view, 3> kVersionWords{"-V", "version", "--version"};

constexpr const char* kPathRequired = "a path is required";
constexpr const char* kNoText = "no text given (pass it as arguments or pipe it in)";
constexpr const char* kJournalUsage = "usage: tamsel journal add [text…]";
constexpr const char* kDoneUsage = "usage: tamsel done <path> <line> <text…>";

template <std::size_t N>
bool is_one_of(std::string_view word, const std::array<std::string_view, N>& words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

using Outcome = std::expected<std::string, std::string>;

// The words from `from` on, joined with one space; "" when there are none.
std::string join_from(const std::vector<std::string>& words, std::size_t from) {
  std::string joined;
  for (std::size_t i = from; i < words.size(); ++i) {
    // Tests the index and not whether `joined` is empty, so an empty first word still gets its
    // separator: {"", "a"} from 0 gives " a".
    if (i > from) joined += ' ';
    joined += words[i];
  }
  return joined;
}

// Null means the option was not given, which differs from an empty value. The pointer leads into
// `args` and is good only while that lives.
const std::string* option(const CliArgs& args, std::string_view name) {
  const auto it = args.options.find(name);
  return it == args.options.end() ? nullptr : &it->second;
}

// Standard input is read at most once, and only by a command that wants piped text.
class PipedText {
 public:
  explicit PipedText(const CliRun& run) : run_(run) {}
  const std::string& text() {
    // The optional tells "not read yet" from "read and empty". With a plain string an empty pipe
    // would be read again on the next call.
    if (!text_) text_ = read_piped_stdin(run_.in, run_.stdin_is_terminal);
    return *text_;
  }

 private:
  // Held by reference, so the run must outlive this object.
  const CliRun& run_;
  std::optional<std::string> text_;
};

// The joined words when they are not blank, else the piped text when that is not blank.
std::expected<std::string, std::string> words_or_piped(std::string joined, PipedText& piped) {
  // The words are tested first so that standard input is left alone when they suffice; reading a
  // pipe that stays open would block. The test does not trim, so blanks around the text are kept.
  if (!unicode::is_blank(joined)) return joined;
  if (!unicode::is_blank(piped.text())) return piped.text();
  // An empty pipe, a terminal and input that is not UTF-8 end here alike, since read_piped_stdin
  // gives "" for each of them.
  return std::unexpected<std::string>(kNoText);
}

// --- The tool's arguments of each command, or the failure found before any call ----------------

using Arguments = std::expected<json, std::string>;

Arguments fail_with(const char* text) { return std::unexpected<std::string>(text); }

// Words and command options are ignored here: `tasks foo` makes the same call as `tasks`.
Arguments no_arguments(const CliArgs&, PipedText&) { return json::object(); }

Arguments list_arguments(const CliArgs& args, PipedText&) {
  json a = json::object();
  const std::string* folder = option(args, "folder");
  // The key is sent even without --folder, as an empty string.
  a["folder"] = folder ? *folder : std::string();
  return a;
}

Arguments search_arguments(const CliArgs& args, PipedText&) {
  json a = json::object();
  // No words give an empty query, which is left to the tool to judge.
  a["query"] = join_from(args.words, 0);
  if (const std::string* limit = option(args, "limit")) {
    // A limit that is not a number is dropped and the search runs without one: "x" sets nothing,
    // "+1" sets 1. The line of `open` is stricter and fails.
    if (auto n = parse_cli_number(*limit)) a["limit"] = *n;
  }
  return a;
}

Arguments daily_arguments(const CliArgs& args, PipedText&) {
  json a = json::object();
  // Passed on as typed; the form of the date is not checked here.
  if (const std::string* date = option(args, "date")) a["date"] = *date;
  return a;
}

Arguments journal_arguments(const CliArgs& args, PipedText& piped) {
  const auto& words = args.words;
  // Checked before the text is looked for, so a wrong subcommand fails without reading standard
  // input.
  if (words.empty() || words[0] != "add") return fail_with(kJournalUsage);
  // Starts at 1 to leave out "add": `journal add shipped it` gives "shipped it".
  auto text = words_or_piped(join_from(words, 1), piped);
  if (!text) return std::unexpected(text.error());
  json a = json::object();
  a["text"] = std::move(*text);
  if (const std::string* date = option(args, "date")) a["date"] = *date;
  return a;
}

Arguments done_arguments(const CliArgs& args, PipedText&) {
  const auto& words = args.words;
  // The size test must come first, as words[1] exists only from two words on. A missing line and
  // one that is not a number both become none and get the same usage text.
  const auto line = words.size() >= 2 ? parse_cli_number(words[1]) : std::nullopt;
  if (!line) return fail_with(kDoneUsage);
  json a = json::object();
  a["path"] = words[0];
  a["line"] = *line;
  a["text"] = join_from(words, 2);
  return a;
}

// The commands that name a note (or a title) with their first word.

Arguments path_arguments(const CliArgs& args, PipedText&) {
  if (args.words.empty()) return fail_with(kPathRequired);
  json a = json::object();
  a["path"] = args.words[0];
  return a;
}

Arguments section_arguments(const CliArgs& args, PipedText&) {
  if (args.words.empty()) return fail_with(kPathRequired);
  json a = json::object();
  a["path"] = args.words[0];
  // Several words make one heading, so it needs no quotes in the shell. With none the heading is
  // "", and the tool reports that, not this function.
  a["heading"] = join_from(args.words, 1);
  return a;
}

Arguments open_arguments(const CliArgs& args, PipedText&) {
  if (args.words.empty()) return fail_with(kPathRequired);
  json a = json::object();
  a["path"] = args.words[0];
  if (const std::string* line = option(args, "line")) {
    const auto n = parse_cli_number(*line);
    // Fails rather than dropping the value, so a mistyped line does not open the note somewhere
    // else.
    if (!n) return fail_with("--line must be a number");
    a["line"] = *n;
  }
  return a;
}

Arguments create_arguments(const CliArgs& args, PipedText& piped) {
  const auto& words = args.words;
  if (words.empty()) return fail_with(kPathRequired);
  json a = json::object();
  a["title"] = words[0];
  const std::string* dir = option(args, "dir");
  a["directory"] = dir ? *dir : std::string();
  // Words after the title, even blank ones, mean that text is expected, so finding none is an
  // error. With the title alone text is optional: a blank or missing pipe leaves `content` out and
  // the note is created empty.
  if (words.size() > 1) {
    auto content = words_or_piped(join_from(words, 1), piped);
    if (!content) return std::unexpected(content.error());
    a["content"] = std::move(*content);
  } else if (!unicode::is_blank(piped.text())) {
    a["content"] = piped.text();
  }
  return a;
}

Arguments append_arguments(const CliArgs& args, PipedText& piped) {
  const auto& words = args.words;
  if (words.empty()) return fail_with(kPathRequired);
  json a = json::object();
  a["path"] = words[0];
  // Text is required here, unlike in create_arguments with a title alone: there is nothing to
  // append without it.
  auto content = words_or_piped(join_from(words, 1), piped);
  if (!content) return std::unexpected(content.error());
  a["content"] = std::move(*content);
  return a;
}

// --- The commands --------------------------------------------------------------------------------

// One command word of the tool.
struct CliCommand {
  std::string_view word;
  // Its line under COMMANDS in the usage text, without the two leading spaces.
  std::string_view help;
  // The tool it calls with the arguments built from its words and options. `mcp` has
  // neither: it serves every tool over standard input and output.
  std::string_view tool;
  // Null is the mark run_cli uses to start the MCP server, and run_cli_command refuses a row that
  // has it.
  Arguments (*arguments)(const CliArgs& args, PipedText& piped) = nullptr;
  // Prints the answer's `content` text rather than the answer as JSON.
  bool prints_content = false;
};

// In the order of the usage text.
constexpr std::array<CliCommand, 15> kCommands{{
    {"mcp", "mcp                         Serve the vault to an AI agent over MCP (stdio)", "", nullptr},
    {"vault", "vault                       Show the vault and what this connection may do", "vault_info",
     no_arguments},
    {"list", "list [--folder DIR]         List notes", "list_notes", list_arguments},
    {"read", "read <path>                 Print a note's Markdown", "read_note", path_arguments, true},
    {"outline", "outline <path>              A note's headings, with their lines", "get_outline", path_arguments},
    {"section", "section <path> <heading…>   Print one section (the heading and what is under it)",
     "read_section", section_arguments, true},
    {"open", "open <path> [--line N]      Show a note in Tamsel (N zero-based, as `tasks` prints)", "open_in_app",
     open_arguments},
    {"search", "search <query…> [--limit N] Search titles and content", "search_notes", search_arguments},
    {"backlinks", "backlinks <path>            Notes that link to a note", "get_backlinks", path_arguments},
    {"tasks", "tasks                       Every open task in the vault", "list_tasks", no_arguments},
    {"daily", "daily [--date YYYY-MM-DD]   Print a day's note", "get_daily_note", daily_arguments},
    {"journal", "journal add [text…]         Append to today's note (--date for another day)",
     "add_to_daily_note", journal_arguments},
    {"create", "create <title> [--dir DIR] [text…]   Create a note", "create_note", create_arguments},
    {"append", "append <path> [text…]       Append to a note", "append_to_note", append_arguments},
    {"done", "done <path> <line> <text…>  Tick an open task (values from `tasks`)", "complete_task",
     done_arguments},
}};

// The comparison is exact, so "List" and "lists" find nothing. The pointer leads into the constant
// table and stays good for the whole run of the program.
const CliCommand* find_command(std::string_view word) {
  const auto command =
      std::find_if(kCommands.begin(), kCommands.end(), [&](const CliCommand& c) { return c.word == word; });
  return command == kCommands.end() ? nullptr : &*command;
}

}  // namespace

std::string_view usage_text() {
  // Built on the first call and kept, because the returned view points into it. A local string
  // would leave the caller with a dangling view.
  static const std::string text = [] {
    std::string out(kUsageHead);
    // The rows supply the command list, so adding or rewording one changes the help text and the
    // stored copy the tests compare it with.
    for (const CliCommand& command : kCommands) {
      out += "  ";
      out += command.help;
      out += '\n';
    }
    out += kUsageTail;
    return out;
  }();
  return text;
}

std::expected<CliArgs, std::string> split_cli_args(const std::vector<std::string>& rest) {
  CliArgs args;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const std::string& arg = rest[i];
    if (arg.size() > 2 && arg.starts_with("--")) {
      std::string name = arg.substr(2);
      if (i + 1 >= rest.size()) return std::unexpected("--" + name + " needs a value");
      // try_emplace keeps the first value of a repeated name. The later value is still skipped
      // below, so it does not turn into a word: `--x 1 --x 2 b` gives x = "1" and the word "b".
      args.options.try_emplace(std::move(name), rest[i + 1]);
      ++i;
    } else {
      args.words.push_back(arg);
    }
  }
  return args;
}

std::optional<CliAccess> parse_access_level(std::string_view word) {
  if (word == "off") return CliAccess::Off;
  if (word == "read" || word == "readonly" || word == "read-only") return CliAccess::ReadOnly;
  if (word == "write" || word == "readwrite" || word == "read-write") return CliAccess::ReadWrite;
  if (word == "full" || word == "destructive") return CliAccess::Full;
  return std::nullopt;
}

std::optional<std::uint64_t> parse_cli_number(std::string_view text) {
  // std::from_chars does not take a leading plus, so one is removed here. A second one, as in
  // "++1", fails the digit test.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Digits alone can still overflow: 18446744073709551615 is the largest value that fits, and one
  // more gives an error code and so none.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string read_piped_stdin(std::istream& in, bool is_terminal) {
  // Reading from a terminal would wait for the user to type.
  if (is_terminal) return {};
  // Stream buffer iterators skip nothing, so blanks and line feeds arrive as they were piped.
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // A read that failed part-way still gives what came before, when that is whole UTF-8.
  if (!unicode::is_valid_utf8(text)) return {};
  return text;
}

std::expected<void, std::string> run_cli_command(std::string_view command, const CliArgs& args,
                                                 const VaultContext& vault, const CliRun& run) {
  const CliCommand* entry = find_command(command);
  // run_cli has already dealt with unknown words and with `mcp`, so this answers callers that come
  // here directly.
  if (entry == nullptr || entry->arguments == nullptr) {
    return std::unexpected("not a command that calls a tool: " + std::string(command));
  }
  PipedText piped(run);
  // Runs before the tool environment is made, so wrong usage is reported without touching the
  // vault.
  auto arguments = entry->arguments(args, piped);
  if (!arguments) return std::unexpected(arguments.error());

  const ToolEnv env{vault.root, run.clock, run.run_program};
  if (!entry->prints_content) {
    // Written as it is made: a listing of a large vault is tens of megabytes.
    auto written = write_tool_text(env, vault.access, entry->tool, *arguments,
                                   [&](std::string_view piece) { run.out.write(piece.data(), std::ssize(piece)); });
    if (!written) return std::unexpected(written.error().message());
    return {};
  }

  // The answer is needed whole here, because its `content` has to be found before anything is
  // printed.
  auto result = call_tool(env, vault.access, entry->tool, *arguments);
  if (!result) return std::unexpected(result.error().message());
  if (result->is_object()) {
    const auto content = result->find("content");
    if (content != result->end() && content->is_string()) {
      // A view into `result`, which lives until the return. Only line feeds are cut:
      // "intro\r\n\n\n" becomes "intro\r", and run_cli then adds one line feed.
      std::string_view text = content->get_ref<const std::string&>();
      while (text.ends_with('\n')) text.remove_suffix(1);
      run.out << text;
      return {};
    }
  }
  // Reached when the answer has no `content` string, so it is still shown, as JSON.
  run.out << tamsel::json::value_to_pretty(*result);
  return {};
}

std::optional<int> run_cli(const std::vector<std::string>& args, const CliRun& run) {
  if (args.empty()) return std::nullopt;
  const std::string& word = args[0];
  if (is_one_of(word, kHelpWords)) {
    run.out << usage_text() << '\n' << std::flush;
    return 0;
  }
  if (is_one_of(word, kVersionWords)) {
    run.out << kVersionLine << '\n' << std::flush;
    return 0;
  }
  // An unknown word returns before the counter is made, so a start meant for the desktop
  // application is neither counted nor answered with output.
  const CliCommand* command = find_command(word);
  if (command == nullptr) return std::nullopt;

  // Returns the exit code too, so a caller can report and leave in one statement.
  const auto failed = [&run](std::string_view text) {
    run.err << "tamsel: " << text << '\n' << std::flush;
    return 1;
  };

  // One counter for the run: `mcp` goes on counting its tool calls with it.
  usage::UsageCounter counter(run.env, run.clock);
  // Counted before the options are parsed, so a run that fails on them counts as well. The word is
  // known to be in the table by now, which keeps arbitrary user text out of the event names.
  counter.count_usage_event("cli:" + word);

  auto parsed = split_cli_args(std::vector<std::string>(args.begin() + 1, args.end()));
  if (!parsed) return failed(parsed.error());

  // None means no cap was asked for, which is not the same as CliAccess::Off.
  std::optional<CliAccess> cap;
  if (const std::string* access = option(*parsed, "access")) {
    cap = parse_access_level(*access);
    // Stops instead of going on without a cap, as a mistyped level would otherwise run with the
    // full stored rights.
    if (!cap) return failed("--access must be read, write, or full");
  }

  const std::string* vault_option = option(*parsed, "vault");
  auto vault = load_app_config_for_cli(run.env, vault_option ? std::optional(*vault_option) : std::nullopt, cap);
  if (!vault) return failed(vault.error().message());
  // A run that may write clears away the temporary files killed writers left; a read-only
  // run changes nothing in the vault.
  if (vault->access >= CliAccess::ReadWrite) vault_store::remove_stale_temp_files(vault->root, run.clock);

  // The server takes over the streams and its result is the exit code. No closing line feed is
  // added to its output.
  if (command->arguments == nullptr) {
    return run_mcp_stdio(*vault, run.in, run.out, run.err, run.clock, run.env, counter);
  }

  if (auto done = run_cli_command(word, *parsed, *vault, run); !done) return failed(done.error());
  // The command leaves off its last line feed. The flush must come before the test below, since
  // buffered text may fail only when it is really written.
  run.out << '\n' << std::flush;
  // A stream keeps its failure state until it is cleared, so this also catches an earlier write
  // that failed during the command.
  if (!run.out) return failed("cannot write to standard output");
  return 0;
}

}  // namespace tamsel::cli
