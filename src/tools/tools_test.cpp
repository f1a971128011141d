/*
 * Runs the agent tools against a real vault in a temporary folder and compares their answers,
 * refusals and effects on disk with exact expected text. A test lays out notes straight on disk,
 * sends a tool name and JSON arguments through the fixture's helpers to call_tool, and then reads
 * files, the agent log or the recorded program starts to see what happened. The clock, the agent
 * lent to the environment and the result of starting a program are fixture state that a test
 * changes between calls, so the order of steps within a test matters. The catalogue and access
 * tests walk the whole registry, while the last two tests call helper functions directly, without
 * a vault.
 */
#include "tools/tools.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "agents/agent_log.h"
#include "diff/line_diff.h"
#include "platform/local_time.h"
#include "records/json_codec.h"
#include "records/orderings.h"
#include "test_util.h"
#include "vault_store/rev.h"

namespace tamsel::cli {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A laid-out vault in a fresh folder, with a folder "outside" beside it that links can lead
// to, a clock the test sets, and a stand-in for the system's URL handler that records what
// it was asked to start.
class AgentToolsTest : public ::testing::Test {
 protected:
  // The journal folder is left out on purpose of this layout: the daily note tests check that it
  // is absent until a write needs it.
  AgentToolsTest() {
    fs::create_directories(root / "notes");
    fs::create_directories(root / ".tamsel" / "templates");
    fs::create_directories(outside);
  }

  // Writes past the tools, so a note laid out this way passes no rev check and leaves no entry in
  // the agent log.
  void note(const std::string& rel, std::string_view text) { test::write_file(root / "notes" / rel, text); }
  // Binary mode keeps "\r\n" and a missing final line feed as they are on disk, which the task
  // tests compare byte for byte. A file that cannot be opened reads as empty text, so use exists()
  // to tell a missing note from an empty one.
  std::string read(const std::string& rel) const {
    std::ifstream in(root / "notes" / rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // symlink_status looks at the entry itself and does not follow it, so a link counts as present
  // even when its target is gone.
  bool exists(const std::string& rel) const { return fs::exists(fs::symlink_status(root / "notes" / rel)); }
  void link_out(const std::string& rel) { fs::create_directory_symlink(outside, root / "notes" / rel); }

  // Full access is the default so that the level check stays out of the way of tests about
  // something else; pass a lower level to test a refusal.
  Result<json> call(std::string_view name, const json& args, CliAccess access = CliAccess::Full) {
    return call_tool(env, access, name, args);
  }
  // The answer as pretty text, or the error's display text.
  std::string answer(std::string_view name, const json& args, CliAccess access = CliAccess::Full) {
    auto r = call(name, args, access);
    return r ? tamsel::json::value_to_pretty(*r) : r.error().message();
  }
  // Marks a success with "<ok> ", so that an answer can never be mistaken for the error text a
  // test expects, and a failed comparison shows what the tool answered instead.
  std::string error(std::string_view name, const json& args, CliAccess access = CliAccess::Full) {
    auto r = call(name, args, access);
    return r ? "<ok> " + tamsel::json::value_to_pretty(*r) : r.error().message();
  }
  // Takes the day from the fixture's clock, the one the tools are given, so the expected path does
  // not depend on the day the test runs.
  std::string today() const { return *platform::local_date_today(clock); }

  // The order of these members matters: root and outside are made from dir, and env from root and
  // clock, so each has to be declared after what it uses. dir is also destroyed last, after
  // everything that refers to paths in it.
  test::TempDir dir;
  fs::path root = dir.path() / "V";
  fs::path outside = dir.path() / "outside";
  platform::FixedClock clock{1'760'000'000'000};
  // One entry for each program start, the program first and its arguments after it. Entries pile
  // up until a test clears them.
  std::vector<std::vector<std::string>> started;
  // Read at the moment of the start, not when env is built, so a test can change it between calls:
  // a number stands for the program's exit status, an error for a start that failed.
  Result<int> handler_result = 0;
  ToolEnv env{root, clock, [this](const std::string& program, const std::vector<std::string>& args) -> Result<int> {
                std::vector<std::string> argv{program};
                argv.insert(argv.end(), args.begin(), args.end());
                started.push_back(std::move(argv));
                return handler_result;
              }};
};

// --- Catalogue ------------------------------------------------------------------------------------

// Names, order, levels, descriptions and schemas are pinned by the golden file of the whole
// tools/list answer (mcp_test); these are the rules the catalogue keeps whatever it holds.
TEST_F(AgentToolsTest, CatalogueHoldsThirtyUniqueToolsNoneOfThemOff) {
  const std::vector<ToolDef> tools = tool_catalogue();
  ASSERT_EQ(tools.size(), 30u);
  std::set<std::string> names;
  // A set drops duplicates, so its size equals the catalogue's only when no two tools share a
  // name.
  for (const ToolDef& tool : tools) {
    EXPECT_NE(tool.level, CliAccess::Off) << tool.name;
    names.insert(tool.name);
  }
  EXPECT_EQ(names.size(), tools.size()) << "tool names are unique";
  // Schema and handler are looked at in the registry entries themselves, so an entry added without
  // one of them fails here by name instead of when an agent first calls it.
  for (const ToolEntry& entry : tool_registry()) {
    EXPECT_NE(entry.schema, nullptr) << entry.name;
    EXPECT_NE(entry.handler, nullptr) << entry.name;
  }
}

// --- Dispatcher: name, access level, path --------------------------------------------------------

TEST_F(AgentToolsTest, AccessMatrixRefusesEveryToolAboveTheVaultsLevel) {
  // The comparison with tool.level below relies on CliAccess being declared in this order, from
  // Off up to Full.
  const CliAccess levels[] = {CliAccess::Off, CliAccess::ReadOnly, CliAccess::ReadWrite, CliAccess::Full};
  const std::string off = "invalid input: agent access to this vault is off — turn it on in Tamsel Settings";
  for (const ToolDef& tool : tool_catalogue()) {
    for (CliAccess access : levels) {
      // Empty arguments are enough, because the level is checked before the tool looks at them. A
      // permitted tool then either answers or complains about a missing argument, which is why the
      // last branch only rules out the two access messages.
      const std::string got = error(tool.name, json::object(), access);
      // The full level is spelled "full" here because " access" follows it: a Full tool under
      // ReadOnly must say "needs full access, but this vault allows read-only". The second level
      // can go through access_word unchanged, since this text is compared only when the vault's
      // level is below the tool's and so is never Full.
      const std::string needs = "invalid input: " + tool.name + " needs " +
                                (tool.level == CliAccess::Full ? "full" : std::string(access_word(tool.level))) +
                                " access, but this vault allows " + std::string(access_word(access)) +
                                " — change it in Tamsel Settings";
      if (access == CliAccess::Off) {
        EXPECT_EQ(got, off) << tool.name;
      } else if (access < tool.level) {
        EXPECT_EQ(got, needs) << tool.name;
      } else {
        EXPECT_NE(got, off) << tool.name;
        EXPECT_EQ(got.find(" needs "), std::string::npos) << tool.name << ": " << got;
      }
    }
  }
}

TEST_F(AgentToolsTest, DispatcherRefusalsInTheirOrder) {
  // The note exists, so the access refusals below cannot be confused with a missing note.
  note("a.md", "text\n");
  struct Case {
    std::string tool;
    json args;
    CliAccess access;
    std::string message;
  };
  // The first case breaks two rules at once, an unknown name and access that is off, and the name
  // must win. "Read_note" shows that names are matched with their case. Arguments that are an
  // array, and a path that is a number or blank, pass the path check and are refused by the tool
  // as a missing path.
  const std::vector<Case> cases = {
      {"no_such_tool", json::object(), CliAccess::Off, "invalid input: unknown tool: no_such_tool"},
      {"Read_note", json::object(), CliAccess::Full, "invalid input: unknown tool: Read_note"},
      {"read_note", {{"path", "a.md"}}, CliAccess::Off,
       "invalid input: agent access to this vault is off — turn it on in Tamsel Settings"},
      {"update_note", {{"path", "a.md"}, {"content", "x"}}, CliAccess::ReadOnly,
       "invalid input: update_note needs read & write access, but this vault allows read-only — change it in "
       "Tamsel Settings"},
      {"move_note", {{"path", "a.md"}}, CliAccess::ReadWrite,
       "invalid input: move_note needs full access, but this vault allows read & write — change it in Tamsel "
       "Settings"},
      {"delete_note", {{"path", "a.md"}}, CliAccess::ReadWrite,
       "invalid input: delete_note needs full access, but this vault allows read & write — change it in Tamsel "
       "Settings"},
      // The path check runs before the tool, for every tool with a string path.
      {"read_note", {{"path", "../x"}}, CliAccess::ReadOnly, "invalid path: ../x"},
      {"get_outline", {{"path", "../x"}}, CliAccess::ReadOnly, "invalid path: ../x"},
      {"read_note", {{"path", 7}}, CliAccess::ReadOnly, "invalid input: path is required"},
      {"read_note", {{"path", "   "}}, CliAccess::ReadOnly, "invalid input: path is required"},
      {"read_note", json::array({"a.md"}), CliAccess::ReadOnly, "invalid input: path is required"},
      {"read_note", {{"path", "missing.md"}}, CliAccess::ReadOnly, "not found: missing.md"},
  };
  for (const Case& c : cases) EXPECT_EQ(error(c.tool, c.args, c.access), c.message) << c.tool << " " << c.args;
}

// The registry names the arguments that are vault paths; they are checked before the tool
// looks at any other argument, whichever tool it is.
TEST_F(AgentToolsTest, PathArgumentsAreCheckedBeforeAnythingElse) {
  // The folder behind the link is empty, so link/a.md exists nowhere; the refusals below depend on
  // where the path leads, not on finding a file there.
  link_out("link");
  struct Case {
    std::string tool;
    json args;
    std::string message;
  };
  const std::string out = "invalid path: link/a.md points outside the vault";
  // Most cases leave out arguments the tool needs: complete_task has no line and create_note no
  // title. A message such as "title is required" in place of the path error would mean the tool
  // had run before the check. The delete_note case has two bad paths and must name `path`, the
  // first one checked.
  const std::vector<Case> cases = {
      // `path` is checked for every tool, also those that take none.
      {"vault_info", {{"path", "link/a.md"}}, out},
      {"add_issue", {{"path", "link/a.md"}}, out},
      // ... before the tool's own required arguments.
      {"claim_issue", {{"path", "link/a.md"}}, out},
      {"edit_section", {{"path", "link/a.md"}}, out},
      {"complete_task", {{"path", "link/a.md"}}, out},
      // The tools that hand their arguments to the note operations have a non-empty
      // `directory` checked too, after `path`.
      {"create_note", {{"directory", "link"}}, "invalid path: link points outside the vault"},
      {"delete_note", {{"path", "../x"}, {"directory", "link"}}, "invalid path: ../x"},
      {"create_folder", {{"directory", ""}}, "invalid input: name is required"},
      // read_note hands on its path alone, so its `directory` is not looked at.
      {"read_note", {{"path", "missing.md"}, {"directory", "link"}}, "not found: missing.md"},
  };
  for (const Case& c : cases) EXPECT_EQ(error(c.tool, c.args), c.message) << c.tool << " " << c.args;
}

TEST_F(AgentToolsTest, LinkedFolderCannotLeadAReadOrWriteOutOfTheVault) {
  test::write_file(outside / "a.md", "- [ ] secret\n");
  test::write_file(outside / "2026-01-02.md", "day\n");
  link_out("link");
  struct Case {
    std::string tool;
    json args;
    std::string message;
  };
  const std::string out = "invalid path: link/a.md points outside the vault";
  const std::vector<Case> cases = {
      {"read_note", {{"path", "link/a.md"}}, out},
      {"update_note", {{"path", "link/a.md"}, {"content", "x"}}, out},
      {"append_to_note", {{"path", "link/a.md"}, {"content", "x"}}, out},
      {"complete_task", {{"path", "link/a.md"}, {"line", 0}, {"text", "secret"}}, out},
      {"open_in_app", {{"path", "link/a.md"}}, out},
      {"rename_note", {{"path", "link/a.md"}, {"title", "b"}}, out},
      {"delete_note", {{"path", "link/a.md"}}, out},
      {"create_note", {{"title", "n"}, {"directory", "link"}}, "invalid path: link points outside the vault"},
      {"create_folder", {{"name", "f"}, {"directory", "link/sub"}}, "invalid path: link/sub points outside the vault"},
      {"search_notes", {{"query", "x"}, {"directory", "link"}}, "invalid path: link points outside the vault"},
  };
  for (const Case& c : cases) EXPECT_EQ(error(c.tool, c.args), c.message) << c.tool;

  // The source lies inside the vault and only the destination leads out, so this covers
  // `directory` on its own; the note must still be in its place after the refusal.
  note("mine.md", "mine\n");
  EXPECT_EQ(error("move_note", {{"path", "mine.md"}, {"directory", "link"}}),
            "invalid path: link points outside the vault");
  EXPECT_TRUE(exists("mine.md"));

  // The day's note under a linked "journal" folder is refused before anything is written.
  fs::remove(root / "notes" / "link");
  // These arguments hold a date and no path, so the refusal can only come once
  // journal/2026-01-02.md has been formed from the date.
  link_out("journal");
  const json day = {{"date", "2026-01-02"}, {"text", "more"}};
  EXPECT_EQ(error("add_to_daily_note", day), "invalid path: journal/2026-01-02.md points outside the vault");
  EXPECT_EQ(error("get_daily_note", day), "invalid path: journal/2026-01-02.md points outside the vault");

  // Reads the outside files back to show that no refused call changed them. The count of two
  // entries also rules out a new note, a new folder or a moved mine.md beside them.
  std::ifstream in(outside / "a.md");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "- [ ] secret\n");
  std::ifstream in_day(outside / "2026-01-02.md");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in_day), {}), "day\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 2);

  // Listings leave out what lies behind the link, and so do backlinks.
  EXPECT_EQ(answer("list_tasks", json::object()), "[]");
  // Only mine.md is listed. The two files behind the journal link would have made it three.
  EXPECT_EQ(call("list_notes", json::object())->size(), 1u);
  test::write_file(outside / "b.md", "see [[mine]]\n");
  fs::remove(root / "notes" / "journal");
  link_out("link");
  ASSERT_EQ(call("list_notes", json::object())->size(), 1u);
  // This note and outside/b.md hold the same link to mine.md, so the single backlink expected
  // below shows that the walk took the one inside and passed over the one behind the link.
  note("linking.md", "see [[mine]]\n");
  const json links = *call("get_backlinks", {{"path", "mine.md"}});
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0]["rel"], "linking.md");
}

// --- Base tools --------------------------------------------------------------------------------------

TEST_F(AgentToolsTest, VaultInfoCountsNotesAndNamesTheAccess) {
  note("a.md", "");
  note("sub/b.md", "");
  note("sub/c.txt", "");
  note(".hidden/d.md", "");
  // Four files are laid out and two are counted: c.txt is not a Markdown note, and d.md lies in a
  // folder whose name starts with a dot.
  const json expected = {{"access", "read & write"}, {"notes", 2}, {"root", root.string()}};
  EXPECT_EQ(*call("vault_info", json::object(), CliAccess::ReadWrite), expected);
  // Null arguments are accepted in place of an empty object.
  EXPECT_EQ((*call("vault_info", json(nullptr), CliAccess::ReadOnly))["access"], "read-only");
  EXPECT_EQ((*call("vault_info", json::object()))["access"], "full access");
}

TEST_F(AgentToolsTest, ListNotesWalksDepthFirstAndFiltersByFolder) {
  // A note and a folder share the name "projects", so a filter that compared bare prefixes would
  // wrongly let projects.md in; the folder's name has to be followed by a slash.
  note("projects.md", "");
  note("projects/z.md", "");
  note("projects/deep/a.md", "");
  note("other/b.md", "");
  note("Top.md", "");
  auto paths = [&](const json& args) {
    std::vector<std::string> out;
    // The answer is kept in a named value because the loop refers to its items; looping directly
    // over a dereferenced temporary would leave them dangling before C++23.
    const json items = *call("list_notes", args);
    for (const json& item : items) out.push_back(item["path"]);
    return out;
  };
  // Folders come before notes at each level, and case is ignored: byte order would put Top.md
  // ahead of projects.md, as "T" sorts before "p".
  EXPECT_EQ(paths(json::object()), (std::vector<std::string>{"other/b.md", "projects/deep/a.md", "projects/z.md",
                                                              "projects.md", "Top.md"}));
  // Slashes around the folder are dropped, so "/projects/" means "projects". Further down, a
  // folder that is not a string counts as none and gives all five notes.
  EXPECT_EQ(paths({{"folder", "/projects/"}}), (std::vector<std::string>{"projects/deep/a.md", "projects/z.md"}));
  EXPECT_EQ(paths({{"folder", "projects/deep"}}), (std::vector<std::string>{"projects/deep/a.md"}));
  EXPECT_EQ(paths({{"folder", 3}}).size(), 5u);

  const json item = (*call("list_notes", {{"folder", "other"}}))[0];
  EXPECT_EQ(item["title"], "b");
  EXPECT_TRUE(item["modifiedMs"].is_number_integer());
  EXPECT_EQ(item.size(), 3u);
}

TEST_F(AgentToolsTest, ReadNoteAnswersContentAndRev) {
  note("a.md", "---\ntags: x\n---\nBody\n");
  // An argument the tool does not know, here "extra", is ignored. The content keeps its front
  // matter, and the rev is taken over that whole text.
  EXPECT_EQ(answer("read_note", {{"path", "a.md"}, {"extra", 1}}),
            tamsel::json::value_to_pretty(
                {{"content", "---\ntags: x\n---\nBody\n"}, {"rev", vault_store::note_rev("---\ntags: x\n---\nBody\n")}}));
}

TEST_F(AgentToolsTest, SearchNotesFindsTitlesAndClampsTheLimit) {
  // With Apple.md this makes 121 matching notes, more than the largest limit of 100, so each
  // expected count below comes from the limit and not from running out of notes.
  for (int i = 0; i < 120; ++i) note("n" + std::to_string(i) + ".md", "apple pie\n");
  note("Apple.md", "nothing\n");
  auto hits = call("search_notes", {{"query", "apple"}});
  ASSERT_TRUE(hits) << hits.error().message();
  EXPECT_EQ(hits->size(), 20u);
  // Apple.md has no "apple" in its text, so it is found by title alone and still ranks before the
  // 120 notes that match in their text.
  EXPECT_EQ((*hits)[0]["rel"], "Apple.md");
  EXPECT_EQ((*hits)[0]["titleMatch"], true);
  // Pairs of limit and expected count: 500 is cut to 100, while a negative number, a fraction and
  // a string fall back to the default of 20. Zero is a valid limit and gives an empty list.
  const std::vector<std::pair<json, std::size_t>> limits = {
      {500, 100}, {-1, 20}, {2.5, 20}, {"5", 20}, {3, 3}, {0, 0}};
  for (const auto& [limit, count] : limits) {
    EXPECT_EQ(call("search_notes", {{"query", "apple"}, {"limit", limit}})->size(), count) << limit;
  }
  EXPECT_EQ(error("search_notes", {{"query", "  "}}), "invalid input: query is required");
}

TEST_F(AgentToolsTest, OpenInAppHandsTheLinkToTheSystem) {
  note("my notes/a b.md", "x\n");
  struct Case {
    json line;
    std::string url;
  };
  // The argument counts lines from 0 and the link from 1, so 4 becomes line=5. A negative, string
  // or null line leaves that part out instead of failing. In the note's path a space becomes "+"
  // and a slash "%2F".
  const std::vector<Case> cases = {
      {0, "tamsel://open?note=my+notes%2Fa+b.md&line=1"},
      {4, "tamsel://open?note=my+notes%2Fa+b.md&line=5"},
      {-3, "tamsel://open?note=my+notes%2Fa+b.md"},
      {"7", "tamsel://open?note=my+notes%2Fa+b.md"},
      {nullptr, "tamsel://open?note=my+notes%2Fa+b.md"},
  };
  for (const Case& c : cases) {
    started.clear();
    EXPECT_EQ(*call("open_in_app", {{"path", "my notes/a b.md"}, {"line", c.line}}, CliAccess::ReadOnly),
              json({{"url", c.url}}));
    // Compares the whole record, so a second start would fail too. The link must arrive as one
    // single argument.
    EXPECT_EQ(started, (std::vector<std::vector<std::string>>{{"xdg-open", c.url}}));
  }

  started.clear();
  EXPECT_EQ(error("open_in_app", {{"path", "gone.md"}}), "not found: gone.md");
  EXPECT_TRUE(started.empty()) << "nothing is opened for a missing note";

  // The program ran but gave a status other than zero, which is reported with a general text. The
  // next case is a start that failed, where the system's own message is kept in front of the hint.
  handler_result = 4;
  EXPECT_EQ(error("open_in_app", {{"path", "my notes/a b.md"}}), "could not open the link — is Tamsel installed?");
  handler_result = fail(AppError::io_errno(ENOENT));
  EXPECT_EQ(error("open_in_app", {{"path", "my notes/a b.md"}}),
            "No such file or directory (os error 2) — is Tamsel installed?");
}

TEST_F(AgentToolsTest, SetStatusLogsTheTrimmedShortenedTextForTheCurrentAgent) {
  // 300 characters in 450 bytes, mixed so that a limit counted in bytes gives a different result
  // from one counted in characters. The cut at 140 characters keeps 210 bytes.
  std::string long_text;
  for (int i = 0; i < 300; ++i) long_text += (i % 2 == 0) ? "é" : "x";
  {
    const agent_log::AgentWriteLog acting("claude", clock);
    // Lends the agent to the environment until the block ends, after which calls run without one.
    // The log object is declared first so that it outlives the pointer to it.
    const test::ScopedPointer<agent_log::AgentWriteLog> lent(env.agent, &acting);
    EXPECT_EQ(*call("set_status", {{"text", "  Tidying notes \n"}}, CliAccess::ReadOnly), json({{"ok", true}}));
    // Blank text and text that is not a string are both logged as an empty status rather than
    // refused, which is why four entries are expected below.
    EXPECT_EQ(*call("set_status", {{"text", "  "}}), json({{"ok", true}}));
    EXPECT_EQ(*call("set_status", {{"text", 5}}), json({{"ok", true}}));
    EXPECT_EQ(*call("set_status", {{"text", long_text}}), json({{"ok", true}}));
  }
  EXPECT_EQ(*call("set_status", {{"text", "no agent"}}), json({{"ok", true}}));

  std::vector<std::string> texts;
  for (const Event& e : agent_log::read_agent_log(root)) {
    // get_if gives null for an event of another kind; the assertion stops the test before the
    // pointer is used.
    const auto* status = std::get_if<Event::Status>(&e.data);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->agent, "claude");
    EXPECT_EQ(status->at, clock.now_ms());
    texts.push_back(status->text);
  }
  ASSERT_EQ(texts.size(), 4u) << "the call without an agent logs nothing";
  EXPECT_EQ(texts[0], "Tidying notes");
  EXPECT_EQ(texts[1], "");
  EXPECT_EQ(texts[2], "");
  EXPECT_EQ(texts[3], long_text.substr(0, 70 * 3));  // 70 "é" (2 bytes) and 70 "x"
}

TEST_F(AgentToolsTest, GetBacklinksAnswersTheLinkingNotes) {
  note("Target.md", "t\n");
  note("From.md", "see [[Target]]\n");
  test::write_file(outside / "Out.md", "[[Target]]\n");
  link_out("link");
  EXPECT_EQ(answer("get_backlinks", {{"path", "Target.md"}}),
            tamsel::json::value_to_pretty(json::array(
                {{{"count", 1}, {"rel", "From.md"}, {"snippets", {"see [[Target]]"}}, {"title", "From"}}})));
  EXPECT_EQ(error("get_backlinks", json::object()), "invalid input: path is required");
}

TEST_F(AgentToolsTest, ListTasksGivesOpenTaskLinesOutsideFencesSortedByNote) {
  // The capital letter would put Zeta.md first in byte order; the expected list has it last,
  // because notes are sorted without regard to case.
  note("Zeta.md", "- [ ] z\n");
  note("alpha.md", "- [ ] a\n  > * [ ] b\n+ [ ] c\r\n- [x] d\n- [/] e\n- [ ]\n- [ ]   \n");
  note("fence.md", "```\n- [ ] hidden\n~~~\n- [ ] shown\n  ```js\n- [ ] hidden too\n");
  // The byte 0xff is not valid UTF-8. The note is passed over without failing the listing for the
  // others.
  note("bad.md", "- [ ] \xff\n");
  std::vector<std::string> got;
  const json tasks = *call("list_tasks", json::object());
  for (const json& t : tasks) {
    got.push_back(t["rel"].get<std::string>() + ":" + std::to_string(t["line"].get<int>()) + ":" +
                  t["text"].get<std::string>() + ":" + t["title"].get<std::string>());
  }
  EXPECT_EQ(got, (std::vector<std::string>{"alpha.md:0:a:alpha", "alpha.md:1:b:alpha", "alpha.md:2:c:alpha",
                                          "fence.md:3:shown:fence", "Zeta.md:0:z:Zeta"}));
  EXPECT_EQ(tamsel::json::value_to_compact((*call("list_tasks", json::object()))[0]),
            R"({"line":0,"rel":"alpha.md","text":"a","title":"alpha"})");
}

TEST_F(AgentToolsTest, TasksOfNotesWhoseRelsDifferOnlyInCaseInterleaveByLine) {
  // One lower-cased key for both notes: their tasks are ordered by line, the walk's order
  // deciding between equal lines.
  note("B.md", "x\n- [ ] B1\n- [ ] B2\n");
  note("b.md", "- [ ] b0\nx\n- [ ] b2\n");
  note("a.md", "x\nx\nx\n- [ ] a3\n");
  const Result<json> tasks = call("list_tasks", json::object());
  ASSERT_TRUE(tasks) << tasks.error();
  std::vector<std::string> got;
  for (const json& t : *tasks) got.push_back(t["text"].get<std::string>());
  std::vector<std::string> order;
  for (const fs::directory_entry& e : fs::directory_iterator(root / "notes")) order.push_back(e.path().filename());
  const bool upper_first = std::ranges::find(order, "B.md") < std::ranges::find(order, "b.md");
  EXPECT_EQ(got, (std::vector<std::string>{"a3", "b0", "B1", upper_first ? "B2" : "b2", upper_first ? "b2" : "B2"}));
}

TEST_F(AgentToolsTest, ListingTextsAreTheirValuesPretty) {
  // Compares the two routes to one answer: the JSON value laid out by value_to_pretty, and the
  // text call_tool_text makes. The listings write that text from their records without the value,
  // so a change to members, order or escaping on one route must be made on the other. It returns
  // nothing because the ASSERT macros require that.
  const auto same = [&](std::string_view tool, const json& args) {
    auto value = call(tool, args);
    ASSERT_TRUE(value) << value.error();
    auto text = call_tool_text(env, CliAccess::ReadOnly, tool, args);
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, tamsel::json::value_to_pretty(*value)) << tool << " " << args.dump();
  };
  // The vault is still empty here, so these cover the layout of an empty list. Top.md does not
  // exist yet either, and asking for its backlinks must still give an answer, not an error.
  same("list_notes", json::object());
  same("list_tasks", json::object());
  same("get_backlinks", {{"path", "Top.md"}});

  // Quotes, a backslash, a tab, a control character and characters of two and four bytes: the
  // places where two JSON writers are most likely to differ.
  note("Top.md", "- [ ] \"quoted\" \\ and\ttab é 😀 \x01\n");
  note("deep/er/Ünïcode.md", "- [ ] one\n* [ ] two\r\n");
  note("deep/two.md", "");
  // Stands beside the folder "deep", so the filtered listings must leave it out on both routes.
  note("deep.md", "+ [ ] beside\n");
  link_out("link");
  test::write_file(outside / "o.md", "- [ ] outside\n");
  for (const json& args : {json::object(), json{{"folder", "deep"}}, json{{"folder", "/deep/er/"}},
                           json{{"folder", "none"}}, json{{"folder", 7}}}) {
    same("list_notes", args);
  }
  same("list_tasks", json::object());
  // Snippets of every kind: none beyond the first three, one that is cut, text to escape.
  note("Links.md", "[[Top]] one\n[[Top]] \"two\"\t\n[[top.md]] three\n[[Top]] four\n");
  note("deep/Cut.md", std::string(1200, 'x') + " [[Top]]\n");
  same("get_backlinks", {{"path", "Top.md"}});
  same("get_backlinks", {{"path", "deep.md"}});
  EXPECT_EQ(call_tool_text(env, CliAccess::ReadOnly, "list_notes", {{"folder", "none"}}), "[]");

  // The checks before a listing are those of call_tool.
  EXPECT_EQ(call_tool_text(env, CliAccess::Off, "list_tasks", json::object()).error(),
            call_tool(env, CliAccess::Off, "list_tasks", json::object()).error());
  EXPECT_EQ(call_tool_text(env, CliAccess::ReadOnly, "get_backlinks", json::object()).error(),
            call_tool(env, CliAccess::ReadOnly, "get_backlinks", json::object()).error());
  EXPECT_EQ(call_tool_text(env, CliAccess::ReadOnly, "nope", json::object()).error().message(),
            "invalid input: unknown tool: nope");
  // read_note is not one of the listings written piece by piece, so this covers the way an
  // ordinary value becomes text.
  EXPECT_EQ(*call_tool_text(env, CliAccess::ReadOnly, "read_note", {{"path", "deep.md"}}),
            tamsel::json::value_to_pretty(*call("read_note", {{"path", "deep.md"}})));
}

TEST_F(AgentToolsTest, ListingTextsLongerThanAPieceAreTheirValuesPretty) {
  // Listings are written in pieces: several hundred notes make several pieces, with notes
  // whose rels differ only in case and rels that are not ASCII among them.
  for (int i = 0; i < 800; ++i) {
    const std::string n = std::to_string(i);
    note("f" + std::to_string(i % 7) + "/Note " + n + ".md",
         "- [ ] first of " + n + "\ntext [[Hub]]\n* [ ] second \"" + n + "\"\n");
    // True for 16 of the 800 numbers. Each adds a note that differs from its neighbour only in the
    // case of its first letter and one that starts with a letter outside ASCII, so together with
    // Many.md the task listing holds 1600 + 32 + 2500 = 4132 tasks.
    if (i % 50 == 0) {
      note("f" + std::to_string(i % 7) + "/note " + n + ".md", "x\n- [ ] lower " + n + "\n");
      note("f" + std::to_string(i % 7) + "/Ñote " + n + ".md", "- [ ] tilde " + n + "\n");
    }
  }
  std::string many;  // a note whose tasks fill several pieces by themselves
  for (int i = 0; i < 2500; ++i) many += "- [ ] task " + std::to_string(i) + "\n";
  note("Many.md", many);
  note("Hub.md", "");
  for (const auto& [tool, args] : {std::pair{"list_notes", json::object()}, std::pair{"list_tasks", json::object()},
                                   std::pair{"get_backlinks", json{{"path", "Hub.md"}}}}) {
    auto value = call(tool, args);
    ASSERT_TRUE(value) << value.error();
    std::string text;
    std::size_t pieces = 0;
    // Joins the pieces as they arrive and counts them. The joined text has to equal the value's
    // layout, and a count above one shows that the listing was really split, without fixing where
    // the cuts fall.
    auto written = write_tool_text(env, CliAccess::ReadOnly, tool, args, [&](std::string_view piece) {
      text += piece;
      ++pieces;
    });
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(text, tamsel::json::value_to_pretty(*value)) << tool;
    EXPECT_GT(pieces, 1u) << tool;
  }
  const json tasks = *call("list_tasks", json::object());
  // Compares neighbours and fails only when a note sorts before the one ahead of it. Equal keys
  // are allowed, since a note has several tasks and notes whose names differ only in case share a
  // key.
  for (std::size_t i = 1; i < tasks.size(); ++i) {
    const std::string before = tasks[i - 1]["rel"].get<std::string>();
    const std::string rel = tasks[i]["rel"].get<std::string>();
    EXPECT_FALSE(tamsel::records::name_less_ci(rel, before)) << before << " before " << rel;
  }
}

TEST_F(AgentToolsTest, CompleteTaskTicksOnlyAnUnchangedOpenLine) {
  note("t.md", "# T\r\n  * [ ] Call Bob [ ] twice\r\n- [/] doing\r\n- [ ] last");
  struct Case {
    json args;
    std::string message;
  };
  const std::vector<Case> refusals = {
      {{{"path", "t.md"}, {"text", "x"}}, "invalid input: line is required"},
      {{{"path", "t.md"}, {"line", -1}, {"text", "x"}}, "invalid input: line is required"},
      {{{"path", "t.md"}, {"line", "1"}, {"text", "x"}}, "invalid input: line is required"},
      {{{"line", 1}, {"text", "x"}}, "invalid input: path is required"},
      {{{"path", "t.md"}, {"line", 1}}, "invalid input: text is required"},
      {{{"path", "t.md"}, {"line", 2}, {"text", "doing"}}, "invalid input: task no longer exists"},
      {{{"path", "t.md"}, {"line", 1}, {"text", "Call Bob [ ] twice "}}, "invalid input: task no longer exists"},
      {{{"path", "t.md"}, {"line", 9}, {"text", "last"}}, "invalid input: task no longer exists"},
      {{{"path", "gone.md"}, {"line", 0}, {"text", "x"}}, "not found: gone.md"},
  };
  for (const Case& c : refusals) EXPECT_EQ(error("complete_task", c.args), c.message) << c.args;
  EXPECT_EQ(read("t.md"), "# T\r\n  * [ ] Call Bob [ ] twice\r\n- [/] doing\r\n- [ ] last");

  {
    const agent_log::AgentWriteLog acting("claude", clock);
    const test::ScopedPointer<agent_log::AgentWriteLog> lent(env.agent, &acting);
    EXPECT_EQ(*call("complete_task", {{"path", "t.md"}, {"line", 1}, {"text", "Call Bob [ ] twice"}}),
              json({{"completed", true}}));
  }
  // Just the box of the task changed. The "[ ]" within its text, the line ends and the bare last
  // line are as before.
  EXPECT_EQ(read("t.md"), "# T\r\n  * [x] Call Bob [ ] twice\r\n- [/] doing\r\n- [ ] last");
  EXPECT_TRUE(agent_log::read_agent_log(root).empty()) << "a tick is not logged as an agent write";
  // Repeating the same call is refused, because the line now holds "[x]" and no longer counts as
  // an open task.
  EXPECT_EQ(error("complete_task", {{"path", "t.md"}, {"line", 1}, {"text", "Call Bob [ ] twice"}}),
            "invalid input: task no longer exists");
}

TEST_F(AgentToolsTest, DailyNoteToolsReadAndCreateTheDaysNote) {
  // Reading a day without a note creates nothing.
  EXPECT_EQ(answer("get_daily_note", {{"date", "2026-10-18"}}),
            tamsel::json::value_to_pretty({{"exists", false}, {"path", "journal/2026-10-18.md"}}));
  EXPECT_FALSE(exists("journal"));

  // Without text nothing is made, not even the folder.
  EXPECT_EQ(error("add_to_daily_note", {{"date", "2026-10-18"}}), "invalid input: text is required");
  EXPECT_EQ(error("add_to_daily_note", {{"date", "2026-10-18"}, {"text", " \n"}}), "invalid input: text is required");
  EXPECT_FALSE(exists("journal"));

  // The new day's note starts from this template. Its two final line feeds shrink to one when text
  // is joined on: "# Day\n\n" and "- met Ann  " give "# Day\n- met Ann\n".
  test::write_file(root / ".tamsel" / "templates" / "daily.md", "# Day\n\n");
  auto added = call("add_to_daily_note", {{"date", "2026-10-18"}, {"text", "- met Ann  "}});
  ASSERT_TRUE(added) << added.error().message();
  EXPECT_EQ(read("journal/2026-10-18.md"), "# Day\n- met Ann\n");
  EXPECT_EQ(*added, json({{"path", "journal/2026-10-18.md"}, {"rev", vault_store::note_rev("# Day\n- met Ann\n")}}));
  EXPECT_EQ(*call("get_daily_note", {{"date", "2026-10-18"}}),
            json({{"content", "# Day\n- met Ann\n"}, {"exists", true}, {"path", "journal/2026-10-18.md"}}));

  // No date, an empty one or one that is not a string: today, by the local calendar.
  const std::string today_rel = "journal/" + today() + ".md";
  // The null case leaves the date out altogether. Each pass adds one "x" to the same note, which
  // is why three of them follow the template's heading below.
  for (const json& date : {json(nullptr), json(""), json(20261018)}) {
    json args = {{"text", "x"}};
    if (!date.is_null()) args["date"] = date;
    EXPECT_EQ((*call("add_to_daily_note", args))["path"], today_rel) << date;
    EXPECT_EQ((*call("get_daily_note", args))["path"], today_rel) << date;
  }
  EXPECT_EQ(read(today_rel), "# Day\nx\nx\nx\n");

  // Too few digits, other separators, a trailing space and full-width digits: the date must be
  // exactly four, two and two ASCII digits joined by hyphens, and it is not trimmed.
  for (const char* bad : {"2026-1-5", "2026/10/18", "2026-10-18 ", "２０２６-10-18"}) {
    EXPECT_EQ(error("get_daily_note", {{"date", bad}}), "invalid input: date must look like 2026-10-18") << bad;
    EXPECT_EQ(error("add_to_daily_note", {{"date", bad}, {"text", "x"}}), "invalid input: date must look like 2026-10-18");
  }
  // The shape alone is checked, not the calendar, so a date that does not exist still names a
  // note.
  EXPECT_EQ((*call("get_daily_note", {{"date", "0000-00-00"}}))["path"], "journal/0000-00-00.md");
}

TEST_F(AgentToolsTest, DailyNoteBesideAnUnreadableOneGetsTheNextName) {
  // These bytes are not valid UTF-8, so the day's name is taken by a file that cannot be read as
  // text. The tool moves on to the next free name instead of failing. This vault has no template,
  // so the new note holds the added text alone.
  note("journal/2026-10-18.md", "\xff\xfe");
  EXPECT_EQ((*call("add_to_daily_note", {{"date", "2026-10-18"}, {"text", "hi"}}))["path"], "journal/2026-10-18 2.md");
  EXPECT_EQ(read("journal/2026-10-18 2.md"), "hi\n");
}

TEST_F(AgentToolsTest, CreateAndUpdateNotes) {
  // Missing content and empty content both make an empty note. The two share a rev because it
  // follows from the text, not from the path.
  EXPECT_EQ(*call("create_note", {{"title", "Plan"}}), json({{"path", "Plan.md"}, {"rev", "cbf29ce48422"}}));
  EXPECT_EQ(*call("create_note", {{"title", "Plan"}, {"content", ""}}),
            json({{"path", "Plan 2.md"}, {"rev", "cbf29ce48422"}}));
  fs::create_directories(root / "notes" / "sub");
  // A slash in the title becomes a space, so a title cannot choose a folder; that is left to
  // `directory`.
  EXPECT_EQ(*call("create_note", {{"title", "a/b"}, {"directory", "sub"}, {"content", "# A\n"}}),
            json({{"path", "sub/a b.md"}, {"rev", vault_store::note_rev("# A\n")}}));
  EXPECT_EQ(read("sub/a b.md"), "# A\n");
  EXPECT_EQ(error("create_note", {{"title", " "}}), "invalid input: title is required");

  note("u.md", "old\n");
  const std::string old_rev = vault_store::note_rev("old\n");
  struct Case {
    json args;
    std::string message;
  };
  // The last case shows that a dry run checks the expected rev as well and does not hand out a
  // diff against text the caller has not seen.
  const std::vector<Case> refusals = {
      {{{"path", "u.md"}, {"content", "   "}}, "invalid input: content is required"},
      {{{"path", "u.md"}}, "invalid input: content is required"},
      {{{"path", "u.md"}, {"content", "new"}, {"expectedRev", "000000000000"}},
       "conflict: u.md changed since you read it (expected rev 000000000000, now " + old_rev +
           "). Read it again and redo the edit on the new text; do not overwrite it blindly."},
      {{{"path", "u.md"}, {"content", "new"}, {"expectedRev", "000000000000"}, {"dryRun", true}},
       "conflict: u.md changed since you read it (expected rev 000000000000, now " + old_rev +
           "). Read it again and redo the edit on the new text; do not overwrite it blindly."},
  };
  for (const Case& c : refusals) EXPECT_EQ(error("update_note", c.args), c.message) << c.args;

  // The rev in a dry run's answer is that of the text still on disk, so the caller can pass it as
  // expectedRev when making the real change.
  EXPECT_EQ(*call("update_note", {{"path", "u.md"}, {"content", "new\n"}, {"dryRun", true}}),
            json({{"diff", unified_diff("old\n", "new\n")}, {"dryRun", true}, {"path", "u.md"}, {"rev", old_rev}}));
  EXPECT_EQ(read("u.md"), "old\n");
  // White space around the expected rev is trimmed. In the next call a blank rev counts as none
  // given, and dryRun as the string "true" is not the boolean, so the note is really written.
  EXPECT_EQ(*call("update_note", {{"path", "u.md"}, {"content", "new\n"}, {"expectedRev", " " + old_rev + " "}}),
            json({{"path", "u.md"}, {"rev", vault_store::note_rev("new\n")}}));
  EXPECT_EQ(*call("update_note", {{"path", "u.md"}, {"content", "newer"}, {"expectedRev", "   "}, {"dryRun", "true"}}),
            json({{"path", "u.md"}, {"rev", vault_store::note_rev("newer")}}));
  EXPECT_EQ(read("u.md"), "newer");
}

TEST_F(AgentToolsTest, AppendToNoteJoinsAtTheEnd) {
  note("a.md", "line one\n\n");
  // The note's two final line feeds become one and the trailing spaces of the new text go, but its
  // leading spaces stay, since they may be indentation.
  EXPECT_EQ(*call("append_to_note", {{"path", "a.md"}, {"content", "  two  "}}),
            json({{"path", "a.md"}, {"rev", vault_store::note_rev("line one\n  two\n")}}));
  EXPECT_EQ(read("a.md"), "line one\n  two\n");

  const std::string rev = vault_store::note_rev("line one\n  two\n");
  EXPECT_EQ(*call("append_to_note", {{"path", "a.md"}, {"content", "three"}, {"dryRun", true}, {"expectedRev", rev}}),
            json({{"diff", unified_diff("line one\n  two\n", "line one\n  two\nthree\n")},
                  {"dryRun", true},
                  {"path", "a.md"},
                  {"rev", rev}}));
  EXPECT_EQ(read("a.md"), "line one\n  two\n");
  // The first 31 characters are enough to recognise the conflict; its full wording is compared in
  // the update_note cases.
  EXPECT_EQ(error("append_to_note", {{"path", "a.md"}, {"content", "x"}, {"expectedRev", "ffffffffffff"}}).substr(0, 31),
            "conflict: a.md changed since yo");
  // These three calls lack content and fix which refusal comes first. A dry run reads the note
  // before it checks the content, so a missing note is reported as not found; a real append checks
  // the content first and never gets to the missing note.
  EXPECT_EQ(error("append_to_note", {{"path", "a.md"}, {"dryRun", true}}), "invalid input: content is required");
  EXPECT_EQ(error("append_to_note", {{"path", "gone.md"}, {"dryRun", true}}), "not found: gone.md");
  EXPECT_EQ(error("append_to_note", {{"path", "gone.md"}}), "invalid input: content is required");
}

TEST_F(AgentToolsTest, FolderRenameMoveAndDelete) {
  EXPECT_EQ(*call("create_folder", {{"name", "Projects"}}), json({{"path", "Projects"}}));
  EXPECT_EQ(*call("create_folder", {{"name", "Sub"}, {"directory", "Projects"}}), json({{"path", "Projects/Sub"}}));
  EXPECT_EQ(error("create_folder", {{"name", ""}}), "invalid input: name is required");

  note("Projects/Sub/Plan.md", "plan\n");
  note("Index.md", "[Plan](Projects/Sub/Plan.md)\n");
  // Despite its name, `path` holds an object here: the note's new place in `next`, the other notes
  // whose links were rewritten in `files`, and each old and new path in `rewrites`.
  EXPECT_EQ(answer("rename_note", {{"path", "Projects/Sub/Plan.md"}, {"title", "Roadmap"}}),
            tamsel::json::value_to_pretty({{"path",
                                    {{"files", {"Index.md"}},
                                     {"next", "Projects/Sub/Roadmap.md"},
                                     {"rewrites", {{{"from", "Projects/Sub/Plan.md"}, {"to", "Projects/Sub/Roadmap.md"}}}}}}}));
  EXPECT_EQ(read("Index.md"), "[Plan](Projects/Sub/Roadmap.md)\n");
  // An empty directory means the top of the vault. The last move leaves the argument out and ends
  // up in the same place.
  EXPECT_EQ((*call("move_note", {{"path", "Projects/Sub/Roadmap.md"}, {"directory", ""}}))["path"]["next"], "Roadmap.md");
  EXPECT_EQ((*call("move_note", {{"path", "Roadmap.md"}, {"directory", "Projects"}}))["path"]["next"],
            "Projects/Roadmap.md");
  EXPECT_EQ((*call("move_note", {{"path", "Projects/Roadmap.md"}}))["path"]["next"], "Roadmap.md");
  EXPECT_EQ(error("rename_note", {{"path", "Roadmap.md"}}), "invalid input: title is required");
  EXPECT_EQ(error("delete_note", {{"path", "nothing.md"}}), "not found: nothing.md");
}

// --- What the agent log records -------------------------------------------------------------------

TEST_F(AgentToolsTest, AgentWritesAreLoggedOnlyForTheCurrentAgent) {
  note("a.md", "one\n");
  {
    const agent_log::AgentWriteLog acting("claude", clock);
    const test::ScopedPointer<agent_log::AgentWriteLog> lent(env.agent, &acting);
    ASSERT_TRUE(call("update_note", {{"path", "a.md"}, {"content", "two\n"}}));
    clock.advance(1000);
    ASSERT_TRUE(call("append_to_note", {{"path", "a.md"}, {"content", "three"}}));
    ASSERT_TRUE(call("create_note", {{"title", "New"}, {"content", "x"}}));
    // Creating a note without text is not logged, and neither is the dry run further down, so six
    // calls leave four entries.
    ASSERT_TRUE(call("create_note", {{"title", "Empty"}}));
    ASSERT_TRUE(call("add_to_daily_note", {{"date", "2026-10-18"}, {"text", "d"}}));
    ASSERT_TRUE(call("update_note", {{"path", "a.md"}, {"content", "dry"}, {"dryRun", true}}));
  }
  ASSERT_TRUE(call("update_note", {{"path", "a.md"}, {"content", "by the command line\n"}}));

  std::vector<std::string> writes;
  for (const Event& e : agent_log::read_agent_log(root)) {
    const auto* w = std::get_if<Event::Write>(&e.data);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->agent, "claude");
    // The suffix shows whether the entry kept the text from before the write: the changes to a.md
    // do, the newly made notes do not.
    writes.push_back(w->rel + (w->before ? "+before" : ""));
  }
  EXPECT_EQ(writes, (std::vector<std::string>{"a.md+before", "a.md+before", "New.md", "journal/2026-10-18.md"}));
}

// --- Pieces -------------------------------------------------------------------------------------

TEST(AgentToolsPieces, JoinAppendedText) {
  // Only line feeds are taken off the current text, so "a\r\n" keeps its "\r" and becomes
  // "a\r\nb\n". Current text made of nothing but line feeds counts as empty and adds no blank line
  // in front. Empty appended text still adds its own line: "a\n" gives "a\n\n".
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"a\n\n\n", "Done", "a\nDone\n"},
      {"", "Done", "Done\n"},
      {"\n\n", "Done", "Done\n"},
      {"a\r\n", "b", "a\r\nb\n"},
      {"a", "  b \t\n", "a\n  b\n"},
      {"a\n", "", "a\n\n"},
  };
  for (const auto& [current, appended, expected] : cases) {
    EXPECT_EQ(join_appended_text(current, appended), expected) << current << "|" << appended;
  }
}

TEST(AgentToolsPieces, OpenInAppError) {
  // The failure goes in as an I/O error and comes out as kind Other, with its text kept in front
  // of the hint.
  const AppError e = open_in_app_error(AppError::io(IoError::from_description("could not open the link")));
  EXPECT_EQ(e.kind(), AppError::Kind::Other);
  EXPECT_EQ(e.message(), "could not open the link — is Tamsel installed?");
}

}  // namespace
}  // namespace tamsel::cli
