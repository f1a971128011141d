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

namespace tamsel::cli {

namespace {

using nlohmann::json;

constexpr std::string_view kUsage =
    "tamsel — your notes vault from the command line\n"
    "\n"
    "USAGE\n"
    "  tamsel <command> [options]\n"
    "\n"
    "COMMANDS\n"
    "  mcp                         Serve the vault to an AI agent over MCP (stdio)\n"
    "  vault                       Show the vault and what this connection may do\n"
    "  list [--folder DIR]         List notes\n"
    "  read <path>                 Print a note's Markdown\n"
    "  outline <path>              A note's headings, with their lines\n"
    "  section <path> <heading…>   Print one section (the heading and what is under it)\n"
    "  open <path> [--line N]      Show a note in Tamsel (N zero-based, as `tasks` prints)\n"
    "  search <query…> [--limit N] Search titles and content\n"
    "  backlinks <path>            Notes that link to a note\n"
    "  tasks                       Every open task in the vault\n"
    "  daily [--date YYYY-MM-DD]   Print a day's note\n"
    "  journal add [text…]         Append to today's note (--date for another day)\n"
    "  create <title> [--dir DIR] [text…]   Create a note\n"
    "  append <path> [text…]       Append to a note\n"
    "  done <path> <line> <text…>  Tick an open task (values from `tasks`)\n"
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

constexpr std::array<std::string_view, 3> kHelpWords{"-h", "help", "--help"};
constexpr std::array<std::string_view, 3> kVersionWords{"-V", "version", "--version"};
constexpr std::array<std::string_view, 15> kCommandWords{
    "mcp",       "vault", "list",  "read",    "outline", "section", "open", "search",
    "backlinks", "tasks", "daily", "journal", "create",  "append",  "done",
};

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
    if (i > from) joined += ' ';
    joined += words[i];
  }
  return joined;
}

const std::string* option(const CliArgs& args, std::string_view name) {
  const auto it = args.options.find(name);
  return it == args.options.end() ? nullptr : &it->second;
}

// Standard input is read at most once, and only by a command that wants piped text.
class PipedText {
 public:
  explicit PipedText(const CliRun& run) : run_(run) {}
  const std::string& text() {
    if (!text_) text_ = read_piped_stdin(run_.in, run_.stdin_is_terminal);
    return *text_;
  }

 private:
  const CliRun& run_;
  std::optional<std::string> text_;
};

// The joined words when they are not blank, else the piped text when that is not blank.
std::expected<std::string, std::string> words_or_piped(std::string joined, PipedText& piped) {
  if (!unicode::is_blank(joined)) return joined;
  if (!unicode::is_blank(piped.text())) return piped.text();
  return std::unexpected<std::string>(kNoText);
}

// The tool's arguments for a command, or the failure found before any call.
std::expected<json, std::string> tool_arguments(std::string_view command, const CliArgs& args, PipedText& piped) {
  const auto& words = args.words;
  const auto fail_with = [](const char* text) { return std::unexpected<std::string>(text); };
  json a = json::object();

  if (command == "vault" || command == "tasks") return a;
  if (command == "list") {
    const std::string* folder = option(args, "folder");
    a["folder"] = folder ? *folder : std::string();
    return a;
  }
  if (command == "search") {
    a["query"] = join_from(words, 0);
    if (const std::string* limit = option(args, "limit")) {
      if (auto n = parse_cli_number(*limit)) a["limit"] = *n;
    }
    return a;
  }
  if (command == "daily") {
    if (const std::string* date = option(args, "date")) a["date"] = *date;
    return a;
  }
  if (command == "journal") {
    if (words.empty() || words[0] != "add") return fail_with(kJournalUsage);
    auto text = words_or_piped(join_from(words, 1), piped);
    if (!text) return std::unexpected(text.error());
    a["text"] = std::move(*text);
    if (const std::string* date = option(args, "date")) a["date"] = *date;
    return a;
  }
  if (command == "done") {
    const auto line = words.size() >= 2 ? parse_cli_number(words[1]) : std::nullopt;
    if (!line) return fail_with(kDoneUsage);
    a["path"] = words[0];
    a["line"] = *line;
    a["text"] = join_from(words, 2);
    return a;
  }

  // Every other command names a note (or a title) first.
  if (words.empty()) return fail_with(kPathRequired);
  if (command == "read" || command == "outline" || command == "backlinks") {
    a["path"] = words[0];
  } else if (command == "section") {
    a["path"] = words[0];
    a["heading"] = join_from(words, 1);
  } else if (command == "open") {
    a["path"] = words[0];
    if (const std::string* line = option(args, "line")) {
      const auto n = parse_cli_number(*line);
      if (!n) return fail_with("--line must be a number");
      a["line"] = *n;
    }
  } else if (command == "create") {
    a["title"] = words[0];
    const std::string* dir = option(args, "dir");
    a["directory"] = dir ? *dir : std::string();
    if (words.size() > 1) {
      auto content = words_or_piped(join_from(words, 1), piped);
      if (!content) return std::unexpected(content.error());
      a["content"] = std::move(*content);
    } else if (!unicode::is_blank(piped.text())) {
      a["content"] = piped.text();
    }
  } else if (command == "append") {
    a["path"] = words[0];
    auto content = words_or_piped(join_from(words, 1), piped);
    if (!content) return std::unexpected(content.error());
    a["content"] = std::move(*content);
  }
  return a;
}

std::string_view tool_name(std::string_view command) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kTools{{
      {"vault", "vault_info"},
      {"list", "list_notes"},
      {"read", "read_note"},
      {"outline", "get_outline"},
      {"section", "read_section"},
      {"open", "open_in_app"},
      {"search", "search_notes"},
      {"backlinks", "get_backlinks"},
      {"tasks", "list_tasks"},
      {"daily", "get_daily_note"},
      {"journal", "add_to_daily_note"},
      {"create", "create_note"},
      {"append", "append_to_note"},
      {"done", "complete_task"},
  }};
  for (const auto& [word, tool] : kTools) {
    if (word == command) return tool;
  }
  return {};
}

}  // namespace

std::string_view usage_text() { return kUsage; }

std::expected<CliArgs, std::string> split_cli_args(const std::vector<std::string>& rest) {
  CliArgs args;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const std::string& arg = rest[i];
    if (arg.size() > 2 && arg.starts_with("--")) {
      std::string name = arg.substr(2);
      if (i + 1 >= rest.size()) return std::unexpected("--" + name + " needs a value");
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
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string read_piped_stdin(std::istream& in, bool is_terminal) {
  if (is_terminal) return {};
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // A read that failed part-way still gives what came before, when that is whole UTF-8.
  if (!unicode::is_valid_utf8(text)) return {};
  return text;
}

std::expected<std::string, std::string> run_cli_command(std::string_view command, const CliArgs& args,
                                                        const VaultContext& vault, const CliRun& run) {
  PipedText piped(run);
  auto arguments = tool_arguments(command, args, piped);
  if (!arguments) return std::unexpected(arguments.error());

  const ToolEnv env{vault.root, run.clock, run.run_program};
  if (command != "read" && command != "section") {
    auto text = call_tool_text(env, vault.access, tool_name(command), *arguments);
    if (!text) return std::unexpected(text.error().message());
    return std::move(*text);
  }

  auto result = call_tool(env, vault.access, tool_name(command), *arguments);
  if (!result) return std::unexpected(result.error().message());
  if (result->is_object()) {
    const auto content = result->find("content");
    if (content != result->end() && content->is_string()) {
      std::string text = content->get<std::string>();
      while (text.ends_with('\n')) text.pop_back();
      return text;
    }
  }
  return tamsel::json::value_to_pretty(*result);
}

std::optional<int> run_cli(const std::vector<std::string>& args, const CliRun& run) {
  if (args.empty()) return std::nullopt;
  const std::string& word = args[0];
  if (is_one_of(word, kHelpWords)) {
    run.out << kUsage << '\n' << std::flush;
    return 0;
  }
  if (is_one_of(word, kVersionWords)) {
    run.out << kVersionLine << '\n' << std::flush;
    return 0;
  }
  if (!is_one_of(word, kCommandWords)) return std::nullopt;

  const auto failed = [&run](std::string_view text) {
    run.err << "tamsel: " << text << '\n' << std::flush;
    return 1;
  };

  // One counter for the run: `mcp` goes on counting its tool calls with it.
  usage::UsageCounter counter(run.env, run.clock);
  counter.count_usage_event("cli:" + word);

  auto parsed = split_cli_args(std::vector<std::string>(args.begin() + 1, args.end()));
  if (!parsed) return failed(parsed.error());

  std::optional<CliAccess> cap;
  if (const std::string* access = option(*parsed, "access")) {
    cap = parse_access_level(*access);
    if (!cap) return failed("--access must be read, write, or full");
  }

  const std::string* vault_option = option(*parsed, "vault");
  auto vault = load_app_config_for_cli(run.env, vault_option ? std::optional(*vault_option) : std::nullopt, cap);
  if (!vault) return failed(vault.error().message());

  if (word == "mcp") return run_mcp_stdio(*vault, run.in, run.out, run.err, run.clock, run.env, counter);

  auto output = run_cli_command(word, *parsed, *vault, run);
  if (!output) return failed(output.error());
  run.out << *output << '\n' << std::flush;
  if (!run.out) return failed("cannot write to standard output");
  return 0;
}

}  // namespace tamsel::cli
