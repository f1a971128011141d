/*
 * Runs the command line end to end against a vault in a temporary folder and checks the exit code,
 * both output texts and the files left behind. The CommandLine fixture builds the vault and the
 * settings, and its run() calls run_cli with string streams, a fixed clock, a made-up environment
 * and a program runner that only records. GoogleTest makes a fresh fixture for each test, but runs
 * within one test share the vault, the variables and the recorded programs, so their order matters
 * there. The two tests at the end call the parsing functions directly.
 */
#include "cli/commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/tools.h"
#include "platform/local_time.h"
#include "test_util.h"

namespace tamsel::cli {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

struct Ran {
  // None when run_cli leaves the start to the desktop application, which is different from exit
  // code 0.
  std::optional<int> code;
  std::string out;
  std::string err;
};

std::string read_text(const fs::path& path) {
  // Binary mode keeps "\r\n" as it is on Windows, which the byte-for-byte comparisons need. A file
  // that cannot be opened gives "".
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A vault "V" with a few notes, a private per-user folder, and runs of the command line
// with their own streams. The settings grant `full` to V unless a test says otherwise.
class CommandLine : public ::testing::Test {
 protected:
  CommandLine() {
    test::write_file(vault / "notes" / "x.md", "# Title\n\nintro\r\n\n\n");
    test::write_file(vault / "notes" / "todo.md", "# Todo\n\n- [ ] buy milk\n- [ ] call Ann\n");
    test::write_file(vault / "notes" / "plan.md", "# Plan\n\n## Goals\n\nfoo bar one\n\n## Later\n\nsee [[x]]\n");
    test::write_file(vault / "notes" / "other.md", "foo bar two\n");
    fs::create_directories(vault / ".tamsel");
    fs::create_directories(other / "notes");
    grant("full");
  }

  // Stores the level under the path of V alone; W has no entry of its own. A run reads the
  // settings anew, so a test can call this between two runs.
  void grant(const std::string& level) {
    const nlohmann::json config = {{"cliAccess", {{vault.string(), level}}}};
    test::write_file(app_folder / "config.json", config.dump());
  }

  platform::Env env() const {
    // Copies the variables, so a change to `vars` is seen from the next run on. A name not in the
    // map gives none, and the real environment of the test process is not consulted.
    return [vars = vars](const char* name) -> std::optional<std::string> {
      const auto it = vars.find(name);
      if (it == vars.end()) return std::nullopt;
      return it->second;
    };
  }

  // Runs the words, with "--vault V" put after the command word unless `with_vault` is
  // false; `piped` is what standard input holds when it is not a terminal.
  Ran run(std::vector<std::string> args, std::optional<std::string> piped = std::nullopt, bool with_vault = true) {
    if (with_vault && !args.empty()) {
      // Goes in front of the test's own options, and the first occurrence of an option counts. A
      // test that passes --vault itself must therefore set `with_vault` to false.
      args.insert(args.begin() + 1, {"--vault", vault.string()});
    }
    // An empty `piped` string and none give the same stream. They differ in stdin_is_terminal
    // below, which makes the first an empty pipe and the second a terminal.
    std::istringstream in(piped.value_or(""));
    std::ostringstream out;
    std::ostringstream err;
    // Keeps references to the streams above, which is why they are declared first and outlive the
    // call.
    const CliRun cli{
        .env = env(),
        .clock = clock,
        .in = in,
        .out = out,
        .err = err,
        .stdin_is_terminal = !piped.has_value(),
        .run_program = [this](const std::string& program, const std::vector<std::string>& a) -> Result<int> {
          // Nothing is started. The program and its arguments go into one flat list, so a test can
          // search it without knowing their positions, and 0 reports success.
          programs.push_back(program);
          for (const auto& s : a) programs.push_back(s);
          return 0;
        },
    };
    Ran r;
    r.code = run_cli(args, cli);
    r.out = out.str();
    r.err = err.str();
    return r;
  }

  // Every usage event counted in the per-user folder so far, by name.
  std::map<std::string, int> usage_counts() const {
    std::map<std::string, int> counts;
    // The folder is missing as long as nothing has been counted, which is how the tests see that a
    // run counted nothing.
    if (!fs::exists(app_folder / "usage")) return counts;
    for (const auto& entry : fs::directory_iterator(app_folder / "usage")) {
      const auto day = nlohmann::json::parse(read_text(entry.path()));
      // Adds up across files, so the totals hold however the counts are spread over them: 2 in one
      // file and 1 in another give 3.
      for (const auto& [name, n] : day.items()) counts[name] += n.get<int>();
    }
    return counts;
  }

  // Must stay ahead of the members below, which are initialised in the order of declaration and
  // take their paths from it.
  test::TempDir dir;
  fs::path vault = dir.path() / "V";
  fs::path other = dir.path() / "W";
  fs::path app_folder = dir.path() / "appdata" / "app.tamsel";
  // Points the per-user folder into the temporary directory, so the settings and counts of the
  // person running the tests are left alone.
  std::map<std::string, std::string> vars{{"APPDATA", (dir.path() / "appdata").string()}};
  // Fixed, so that a test working out today's date gets the same day as the run it checks.
  platform::FixedClock clock{1'760'000'000'000};
  std::vector<std::string> programs;
};

TEST_F(CommandLine, UsageTextIsExact) {
  // The text as `tamsel --help` prints it, kept in the source tree.
  const char* source = std::getenv("TAMSEL_SOURCE_DIR");
  // The variable wins when it is set and not empty. Otherwise the tree is found from this source
  // file: its parent is `cli`, the next is `src`, and the third is the root.
  const fs::path tree = source != nullptr && *source != '\0'
                            ? fs::path(source)
                            : fs::path(__FILE__).parent_path().parent_path().parent_path();
  EXPECT_EQ(std::string(usage_text()) + "\n", read_text(tree / "tests" / "golden" / "cli_usage.txt"));
  // Counts bytes, not characters: the dash and the ellipsis take three bytes each in UTF-8.
  EXPECT_EQ(usage_text().size(), 1458u);
  EXPECT_TRUE(usage_text().starts_with("tamsel — your notes vault from the command line\n\nUSAGE\n"));
  EXPECT_TRUE(usage_text().ends_with("\n\nAI agents:  claude mcp add tamsel -- tamsel mcp"));
}

// The third case has further arguments, among them an option without a value, to show that they
// are not parsed once the first word is a help word.
TEST_F(CommandLine, HelpAndVersionWordsAnswerOnlyAsTheFirstArgument) {
  const std::string usage = std::string(usage_text()) + "\n";
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"--help"}, usage},
      {{"-h"}, usage},
      {{"help", "anything", "--x"}, usage},
      {{"--version"}, "tamsel 0.17.0\n"},
      {{"-V"}, "tamsel 0.17.0\n"},
      {{"version"}, "tamsel 0.17.0\n"},
  };
  for (const auto& c : cases) {
    const Ran r = run(c.args, std::nullopt, false);
    EXPECT_EQ(r.code, 0) << c.args[0];
    EXPECT_EQ(r.out, c.out) << c.args[0];
    EXPECT_EQ(r.err, "") << c.args[0];
  }
  // These words return before the usage counter is made.
  EXPECT_TRUE(usage_counts().empty());

  // After the command word "--help" is an ordinary option. It stands last here, so it fails for
  // want of a value and does not print the help.
  const Ran late = run({"read", "--help"});
  EXPECT_EQ(late.code, 1);
  EXPECT_EQ(late.err, "tamsel: --help needs a value\n");
}

TEST_F(CommandLine, AnythingElseIsLeftToTheDesktopApplication) {
  // Near misses: a wrong case, a plural, "-v" for "-V", an option ahead of the command word, and
  // an empty word before a real command.
  const std::vector<std::vector<std::string>> starts = {
      {}, {"notes.md"}, {"tamsel://open?note=x.md"}, {"-v"}, {"List"}, {"lists"}, {"--vault", "V"}, {"", "list"},
  };
  for (const auto& args : starts) {
    // Without the added --vault, so that run_cli sees exactly these arguments.
    const Ran r = run(args, std::nullopt, false);
    EXPECT_EQ(r.code, std::nullopt) << (args.empty() ? "<none>" : args[0]);
    EXPECT_EQ(r.out + r.err, "");
  }
  EXPECT_TRUE(usage_counts().empty());
}

// The runs fail while options are parsed or arguments are built. Since an option takes the next
// argument whatever it is, "-1" reaches the number check as the value of --line and is not read as
// an option itself.
TEST_F(CommandLine, FailuresBeforeAnyToolRuns) {
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"list", "--folder"}, "--folder needs a value"},
      {{"read", "--access", "admin", "x.md"}, "--access must be read, write, or full"},
      {{"read", "--access", "Read", "x.md"}, "--access must be read, write, or full"},
      {{"read"}, "a path is required"},
      {{"outline"}, "a path is required"},
      {{"section"}, "a path is required"},
      {{"backlinks"}, "a path is required"},
      {{"open"}, "a path is required"},
      {{"create"}, "a path is required"},
      {{"append"}, "a path is required"},
      {{"open", "x.md", "--line", "-1"}, "--line must be a number"},
      {{"open", "x.md", "--line", ""}, "--line must be a number"},
      {{"open", "x.md", "--line", " 3"}, "--line must be a number"},
      {{"done", "x.md"}, "usage: tamsel done <path> <line> <text…>"},
      {{"done", "x.md", "four", "buy", "milk"}, "usage: tamsel done <path> <line> <text…>"},
      {{"done", "x.md", "-2", "buy"}, "usage: tamsel done <path> <line> <text…>"},
      {{"journal"}, "usage: tamsel journal add [text…]"},
      {{"journal", "list"}, "usage: tamsel journal add [text…]"},
      {{"journal", "add"}, "no text given (pass it as arguments or pipe it in)"},
      {{"journal", "add", " ", "\t"}, "no text given (pass it as arguments or pipe it in)"},
      {{"append", "x.md"}, "no text given (pass it as arguments or pipe it in)"},
      {{"create", "Title", "  "}, "no text given (pass it as arguments or pipe it in)"},
  };
  // No piped text is given, so standard input counts as a terminal and the commands that need text
  // find none.
  for (const auto& c : cases) {
    const Ran r = run(c.args);
    EXPECT_EQ(r.code, 1) << c.args[0];
    EXPECT_EQ(r.out, "") << c.args[0];
    EXPECT_EQ(r.err, "tamsel: " + c.err + "\n") << c.args[0] << " " << c.err;
  }
  // After the whole list of failures the vault must be as it was: the note unchanged, no journal
  // folder, no program started.
  EXPECT_EQ(read_text(vault / "notes" / "x.md"), "# Title\n\nintro\r\n\n\n");
  EXPECT_FALSE(fs::exists(vault / "notes" / "journal"));
  EXPECT_TRUE(programs.empty());
}

TEST_F(CommandLine, TheVaultComesFromTheFirstOptionThenTheEnvironment) {
  // Neither the option nor the variable is set, and the settings written by the fixture name no
  // vault that was last opened.
  const Ran none = run({"list"}, std::nullopt, false);
  EXPECT_EQ(none.code, 1);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err,
            "tamsel: not found: no vault: open one in Tamsel, pass --vault <folder>, or set TAMSEL_VAULT\n");

  // A folder that does not exist is an error of its own; no other vault is tried.
  const Ran missing = run({"list", "--vault", (dir.path() / "nope").string()}, std::nullopt, false);
  EXPECT_EQ(missing.err, "tamsel: not found: vault folder not found: " + (dir.path() / "nope").string() + "\n");

  test::write_file(other / "notes" / "w.md", "w\n");
  // Both folders exist, so only the order of the two options can decide. The note in W must not
  // show up.
  const Ran first = run({"list", "--vault", vault.string(), "--vault", other.string()}, std::nullopt, false);
  EXPECT_EQ(first.code, 0);
  EXPECT_THAT(first.out, HasSubstr("\"todo.md\""));
  EXPECT_THAT(first.out, ::testing::Not(HasSubstr("w.md")));

  // Takes effect in the next run, as the environment is copied anew for each one.
  vars["TAMSEL_VAULT"] = other.string();
  const Ran from_env = run({"read", "w.md"}, std::nullopt, false);
  EXPECT_EQ(from_env.code, 0);
  EXPECT_EQ(from_env.out, "w\n");
}

TEST_F(CommandLine, ReadAndSectionPrintTheTextWithoutTrailingLineFeeds) {
  const Ran read = run({"read", "x.md"});
  EXPECT_EQ(read.code, 0);
  // The three line feeds at the end of the file are cut, the carriage return stays, and run_cli
  // puts one line feed back.
  EXPECT_EQ(read.out, "# Title\n\nintro\r\n");
  EXPECT_EQ(read.err, "");

  const Ran section = run({"section", "plan.md", "Goals"});
  // The section ends before "## Later", and the blank line between them is trimmed with the other
  // line feeds.
  EXPECT_EQ(section.out, "## Goals\n\nfoo bar one\n");

  // The command sends an empty heading, so this message comes from the tool and not from the
  // argument check.
  const Ran no_heading = run({"section", "plan.md"});
  EXPECT_EQ(no_heading.code, 1);
  EXPECT_EQ(no_heading.err, "tamsel: invalid input: heading or line is required\n");

  const Ran absent = run({"read", "nope.md"});
  EXPECT_EQ(absent.code, 1);
  EXPECT_EQ(absent.out, "");
  EXPECT_EQ(absent.err, "tamsel: not found: nope.md\n");
}

TEST_F(CommandLine, OtherCommandsPrintTheResultAsPrettyJsonInNameOrder) {
  const Ran outline = run({"outline", "plan.md"});
  EXPECT_EQ(outline.code, 0);
  const auto value = nlohmann::json::parse(outline.out);
  // Parsing into nlohmann::json sorts the keys by name, so printing the parsed value again gives
  // the same bytes only if the output was already in that order and layout. It also holds the text
  // written in pieces to the form of value_to_pretty.
  EXPECT_EQ(outline.out, tamsel::json::value_to_pretty(value) + "\n");
  EXPECT_THAT(outline.out, ::testing::StartsWith("{\n  \"headings\": [\n    {\n      \"level\": 1,\n"));

  const Ran tasks = run({"tasks"});
  EXPECT_EQ(nlohmann::json::parse(tasks.out).size(), 2u);

  const Ran backlinks = run({"backlinks", "x.md"});
  EXPECT_THAT(backlinks.out, HasSubstr("\"rel\": \"plan.md\""));

  const Ran info = run({"vault"});
  EXPECT_EQ(info.code, 0);
  EXPECT_THAT(info.out, HasSubstr("full access"));
}

TEST_F(CommandLine, SearchJoinsTheWordsAndTakesOnlyANumberAsLimit) {
  // Gives the number of results in the printed JSON array, after checking that the run succeeded.
  const auto hits = [&](std::vector<std::string> args) {
    const Ran r = run(std::move(args));
    EXPECT_EQ(r.code, 0) << r.err;
    return nlohmann::json::parse(r.out).size();
  };
  // "foo bar" stands in plan.md and other.md, so an unlimited search finds two.
  EXPECT_EQ(hits({"search", "foo", "bar"}), 2u);
  // "x" is no number, so the limit is dropped and both results remain. The next call has "+1",
  // which is read as 1 and leaves one.
  EXPECT_EQ(hits({"search", "foo", "bar", "--limit", "x"}), 2u);
  EXPECT_EQ(hits({"search", "foo", "bar", "--limit", "+1"}), 1u);
  // Only plan.md has "bar one", so the words must have been joined into one query.
  EXPECT_EQ(hits({"search", "bar", "one"}), 1u);
}

TEST_F(CommandLine, OpenPassesTheLine) {
  EXPECT_EQ(run({"open", "x.md", "--line", "3"}).code, 0);
  // The command takes a zero-based line and the link handed to the system counts from one, so 3
  // becomes 4.
  EXPECT_THAT(programs, ::testing::Contains(HasSubstr("line=4")));
  // Without this the link of the first run would still be in the list and the check for a missing
  // line would fail.
  programs.clear();
  EXPECT_EQ(run({"open", "x.md"}).code, 0);
  // Each also holds for an empty list, so the check after it makes sure that a link was opened at
  // all.
  EXPECT_THAT(programs, ::testing::Each(::testing::Not(HasSubstr("line="))));
  EXPECT_THAT(programs, ::testing::Contains(HasSubstr("tamsel:")));
}

TEST_F(CommandLine, TextComesFromTheWordsElseFromThePipeUntrimmed) {
  // Worked out from the fixture's clock, so it names the same note the command writes to.
  const std::string day = platform::local_date_today(clock).value();
  const fs::path day_note = vault / "notes" / "journal" / (day + ".md");

  EXPECT_EQ(run({"journal", "add", "shipped", "it"}).code, 0);
  EXPECT_THAT(read_text(day_note), HasSubstr("shipped it\n"));

  // Piped text is taken only when the words are blank.
  EXPECT_EQ(run({"journal", "add"}, "  piped line\n").code, 0);
  // The two leading blanks show that the text is not trimmed.
  EXPECT_THAT(read_text(day_note), HasSubstr("  piped line\n"));
  EXPECT_EQ(run({"journal", "add", "words"}, "ignored\n").code, 0);
  EXPECT_THAT(read_text(day_note), ::testing::Not(HasSubstr("ignored")));

  const Ran blank_pipe = run({"journal", "add"}, " \n");
  EXPECT_EQ(blank_pipe.err, "tamsel: no text given (pass it as arguments or pipe it in)\n");
  // Bytes that are not UTF-8 are read as no text, which ends in the same error as a blank pipe.
  const Ran not_utf8 = run({"append", "x.md"}, "\xff\xfe");
  EXPECT_EQ(not_utf8.err, "tamsel: no text given (pass it as arguments or pipe it in)\n");

  // The option follows the words here, and neither it nor its value becomes part of the text.
  EXPECT_EQ(run({"journal", "add", "old", "--date", "2020-01-02"}).code, 0);
  EXPECT_THAT(read_text(vault / "notes" / "journal" / "2020-01-02.md"), HasSubstr("old"));
  const Ran daily = run({"daily", "--date", "2020-01-02"});
  EXPECT_EQ(daily.code, 0);
  EXPECT_THAT(daily.out, HasSubstr("old"));

  EXPECT_EQ(run({"append", "x.md", "more", "text"}).code, 0);
  // The words came without a line feed, yet the note ends with one.
  EXPECT_THAT(read_text(vault / "notes" / "x.md"), ::testing::EndsWith("more text\n"));
}

TEST_F(CommandLine, CreateTakesTheRestThePipeOrNothing) {
  // With the title alone the pipe becomes the content, byte for byte.
  EXPECT_EQ(run({"create", "Piped"}, "from the pipe\n").code, 0);
  EXPECT_EQ(read_text(vault / "notes" / "Piped.md"), "from the pipe\n");

  EXPECT_EQ(run({"create", "Empty"}).code, 0);
  EXPECT_EQ(read_text(vault / "notes" / "Empty.md"), "");
  // A blank pipe counts as no content and is not an error, so the note is empty and does not hold
  // the two line feeds.
  EXPECT_EQ(run({"create", "Blank"}, "\n\n").code, 0);
  EXPECT_EQ(read_text(vault / "notes" / "Blank.md"), "");

  fs::create_directories(vault / "notes" / "sub");
  // --dir takes "sub" as its value although it stands among the words, which leaves the title and
  // "some text".
  const Ran words = run({"create", "Words", "--dir", "sub", "some", "text"});
  EXPECT_EQ(words.code, 0) << words.err;
  EXPECT_THAT(read_text(vault / "notes" / "sub" / "Words.md"), HasSubstr("some text"));
  EXPECT_THAT(words.out, HasSubstr("sub/Words.md"));
}

TEST_F(CommandLine, DoneTicksTheTaskNamedByLineAndText) {
  // The line is right but the text is not. The tool compares both, so a task that moved or was
  // reworded is refused instead of another one being ticked.
  const Ran stale = run({"done", "todo.md", "2", "buy", "bread"});
  EXPECT_EQ(stale.code, 1);
  EXPECT_THAT(stale.err, HasSubstr("task no longer exists"));

  const Ran ok = run({"done", "todo.md", "+2", "buy", "milk"});
  EXPECT_EQ(ok.code, 0) << ok.err;
  EXPECT_EQ(read_text(vault / "notes" / "todo.md"), "# Todo\n\n- [x] buy milk\n- [ ] call Ann\n");

  // No text at all is passed as an empty text, which names no task.
  EXPECT_EQ(run({"done", "todo.md", "3"}).code, 1);
}

TEST_F(CommandLine, AccessIsTheStoredLevelAndOptionsOnlyLowerIt) {
  const Ran lowered = run({"append", "x.md", "text", "--access", "read"});
  EXPECT_EQ(lowered.code, 1);
  EXPECT_EQ(lowered.out, "");
  // The expected message is taken from the tool itself, so the test does not depend on its
  // wording.
  const auto refusal = call_tool(ToolEnv{vault, clock}, CliAccess::ReadOnly, "append_to_note",
                                 {{"path", "x.md"}, {"content", "text"}});
  ASSERT_FALSE(refusal);
  EXPECT_EQ(lowered.err, "tamsel: " + refusal.error().message() + "\n");

  // The settings spell the level "readOnly", a form that --access does not accept.
  grant("readOnly");
  // Asking for more than the stored level neither fails nor raises it: creating is refused here,
  // while reading with the same option works below.
  EXPECT_EQ(run({"create", "New", "--access", "full"}).code, 1);
  EXPECT_FALSE(fs::exists(vault / "notes" / "New.md"));
  EXPECT_EQ(run({"read", "x.md", "--access", "full"}).code, 0);
}

TEST_F(CommandLine, WithAccessOffEveryCommandIsRefused) {
  // One refusal serves for the whole list, so the message must not vary with the tool that was
  // called.
  const auto off = call_tool(ToolEnv{vault, clock}, CliAccess::Off, "vault_info", nlohmann::json::object());
  ASSERT_FALSE(off);
  const std::string refusal = "tamsel: " + off.error().message() + "\n";
  // `section` is given no heading here, yet the access refusal is expected, so the level has to be
  // checked before the tool's own arguments.
  const std::vector<std::vector<std::string>> commands = {
      {"vault"},           {"list"},           {"read", "x.md"},         {"outline", "x.md"},
      {"section", "x.md"}, {"open", "x.md"},   {"search", "foo"},        {"backlinks", "x.md"},
      {"tasks"},           {"daily"},          {"journal", "add", "x"},  {"create", "T"},
      {"append", "x.md", "y"}, {"done", "todo.md", "2", "buy", "milk"},
  };
  // A copy of each list, since the option is added to it.
  for (auto args : commands) {
    args.insert(args.end(), {"--access", "off"});
    const Ran r = run(args);
    EXPECT_EQ(r.code, 1) << args[0];
    EXPECT_EQ(r.out, "") << args[0];
    EXPECT_EQ(r.err, refusal) << args[0];
  }
  EXPECT_TRUE(programs.empty());
  EXPECT_FALSE(fs::exists(vault / "notes" / "T.md"));
}

TEST_F(CommandLine, EachCommandIsCountedOnceBeforeItsOptionsAreRead) {
  run({"list"});
  // Fails because --folder has no value and is counted all the same, which brings `list` to 2.
  run({"list", "--folder"});
  run({"journal", "add", "x"});
  // Without a vault this run fails too, but only after it was counted.
  run({"read"}, std::nullopt, false);
  // From here on nothing is counted, so `tasks` must be missing from the totals. The comparison is
  // of whole maps, and a surplus name would fail it.
  vars["DO_NOT_TRACK"] = "1";
  run({"tasks"});
  EXPECT_EQ(usage_counts(), (std::map<std::string, int>{{"cli:journal", 1}, {"cli:list", 2}, {"cli:read", 1}}));
}

TEST_F(CommandLine, McpServesTheResolvedVaultOnTheGivenStreams) {
  // The input starts with an empty line and ends its request with "\r\n"; the server must skip the
  // one and accept the other.
  const Ran served = run({"mcp"}, "\n{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\r\n");
  EXPECT_EQ(served.code, 0);
  // Exactly one line for the one request, with no closing line feed added by run_cli.
  EXPECT_EQ(served.out, "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}\n");
  // The greeting goes to standard error, because standard output carries the protocol.
  EXPECT_EQ(served.err, "tamsel mcp: " + vault.string() + " (full access)\n");

  // An empty pipe ends the server at once, and that is a success.
  const Ran lowered = run({"mcp", "--access", "read"}, "");
  EXPECT_EQ(lowered.code, 0);
  EXPECT_EQ(lowered.err, "tamsel mcp: " + vault.string() + " (read-only)\n");

  const Ran bad = run({"mcp", "--access", "admin"}, "");
  EXPECT_EQ(bad.code, 1);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err, "tamsel: --access must be read, write, or full\n");
  // The refused run is included, as counting comes before the options are checked.
  EXPECT_EQ(usage_counts().at("cli:mcp"), 3);
}

TEST(CommandLineParts, SplitsOptionsAndWords) {
  // "--x" takes "--y" as its value although that looks like an option. "-z" and "--" are words,
  // one for its single dash and the other for its length. The second "--x" is dropped together
  // with its "2", which leaves two options.
  const auto split = split_cli_args({"a", "--x", "--y", "-z", "--", "b", "--x", "2", "--name", "v"});
  ASSERT_TRUE(split);
  EXPECT_EQ(split->words, (std::vector<std::string>{"a", "-z", "--", "b"}));
  EXPECT_EQ(split->options.at("x"), "--y");
  EXPECT_EQ(split->options.at("name"), "v");
  EXPECT_EQ(split->options.size(), 2u);
  EXPECT_EQ(split_cli_args({"a", "--limit"}).error(), "--limit needs a value");
}

TEST(CommandLineParts, ReadsAccessWordsAndNumbers) {
  // The last row holds words that must be refused: the comparison is by exact case, and an empty
  // word is no level.
  const std::pair<std::string, std::optional<CliAccess>> words[] = {
      {"off", CliAccess::Off},        {"read", CliAccess::ReadOnly},       {"readonly", CliAccess::ReadOnly},
      {"read-only", CliAccess::ReadOnly}, {"write", CliAccess::ReadWrite}, {"readwrite", CliAccess::ReadWrite},
      {"read-write", CliAccess::ReadWrite}, {"full", CliAccess::Full},     {"destructive", CliAccess::Full},
      {"Full", std::nullopt},         {"readOnly", std::nullopt},          {"", std::nullopt},
  };
  for (const auto& [word, level] : words) EXPECT_EQ(parse_access_level(word), level) << word;

  // The two long numbers are the largest 64-bit value and the one after it, which overflows. "007"
  // shows that leading zeros do not switch to octal, and "1e3" that digits followed by something
  // else are refused as a whole.
  const std::pair<std::string, std::optional<std::uint64_t>> numbers[] = {
      {"0", 0},   {"42", 42}, {"+7", 7}, {"007", 7}, {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt}, {"-1", std::nullopt}, {"+", std::nullopt}, {"", std::nullopt},
      {" 1", std::nullopt}, {"1 ", std::nullopt}, {"++1", std::nullopt}, {"1e3", std::nullopt},
  };
  for (const auto& [text, n] : numbers) EXPECT_EQ(parse_cli_number(text), n) << text;
}

}  // namespace
}  // namespace tamsel::cli
