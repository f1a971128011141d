/*
 * Runs the project board tools through call_tool, the way agents reach them, against real notes in
 * a temporary vault, and compares answers, whole note texts and error messages. Most tests are
 * tables whose cases start from a fresh vault, run one call and then look at the files. A failed
 * call must leave the file tree as it was; a successful edit must leave exactly one snapshot in
 * the history. Folders and notes in a second temporary directory, linked into the vault, show that
 * lists skip them and writes refuse them. The clock and the time zone are fixed, so stamps can be
 * written out in the expected texts.
 */
#include "tools/project_tools.h"

#include <gtest/gtest.h>

#include "agents/agent_log.h"
#include "vault_store/history.h"
#include "platform/file_io.h"
#include "test_util.h"
#include "tools/tools.h"

namespace tamsel::cli {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Holds one temporary vault and the ToolEnv that points at it. The helpers take paths relative to
// the notes folder, which is also how the tools name notes.
class ProjectToolsTest : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }

  const fs::path& root() const { return dir_.path(); }
  fs::path notes() const { return dir_.path() / "notes"; }
  // Clears .tamsel as well as the notes, because the history is kept there; without that, the
  // snapshot counts of one table case would include those of the case before.
  void reset() {
    fs::remove_all(notes());
    fs::remove_all(root() / ".tamsel");
    fs::create_directories(notes());
    fs::create_directories(root() / ".tamsel");
  }
  void write(const std::string& rel, std::string_view text) { test::write_file(notes() / rel, text); }
  // An empty marker file is enough to make a folder a project; without it, add_issue answers "not
  // found".
  void mark(const std::string& folder) { test::write_file(notes() / folder / ".tamsel-project", ""); }
  std::string read(const std::string& rel) const { return platform::read_file(notes() / rel).value(); }

  // The tools run as agents reach them: through the dispatcher, with every access allowed.
  Result<json> run(std::string_view name, const json& args) { return call_tool(env_, CliAccess::Full, name, args); }
  // The "rel:line:text" of each issue of a list answer.
  static std::vector<std::string> addresses(const json& issues) {
    // One string holds all that addresses an issue, so a wrong note, line or text shows in the
    // same comparison, for example "Work/Tasks.md:3:Ship".
    std::vector<std::string> out;
    for (const json& i : issues) {
      out.push_back(i["rel"].get<std::string>() + ":" + std::to_string(i["line"].get<int>()) + ":" +
                    i["text"].get<std::string>());
    }
    return out;
  }

  // Stamps are written in local time, so the zone is pinned; elsewhere the expected 09:05 would be
  // another hour.
  test::TimeZone utc_{"UTC"};
  test::TempDir dir_;
  platform::FixedClock clock_{1715936730000};  // 2024-05-17 09:05:30 UTC
  // Built from the directory and the clock, so it has to be declared after both.
  ToolEnv env_{dir_.path(), clock_};
};

TEST_F(ProjectToolsTest, ListsLeaveOutWhatLiesOutsideTheVault) {
  // A directory of its own, reachable from the vault by links alone. It holds a properly marked
  // project, so nothing but its place can keep it off the lists.
  test::TempDir outside;
  test::write_file(outside.path() / "Ext" / ".tamsel-project", "");
  test::write_file(outside.path() / "Ext" / "Tasks.md", "- [ ] Outside task\n");
  test::write_file(outside.path() / "leak.md", "- [/] Leaked task !urgent\n");

  mark("Work");
  write("Work/Tasks.md", "# Tasks\n- [ ] Write spec !low\n- [/] Review +bob\n- [x] Ship\n");
  // Covers a linked note inside a project that is itself in the vault.
  fs::create_symlink(outside.path() / "leak.md", notes() / "Work" / "leak.md");
  mark("Home");
  write("Home/Tasks.md", "- [ ] Paint @2024-06-01 !urgent\n- [-] Dropped\n");
  // Covers a whole project folder that is a link. Its own marker and tasks are in order, yet it
  // must not be listed.
  fs::create_directory_symlink(outside.path() / "Ext", notes() / "Ext");
  // This folder level has no marker, so the open task here must not appear among the issues.
  write("Loose.md", "- [ ] Not in a project\n");

  auto projects = run("list_projects", json::object());
  ASSERT_TRUE(projects) << projects.error();
  EXPECT_EQ(projects->dump(),
            R"([{"canceled":1,"doing":0,"done":0,"name":"Home","rel":"Home","todo":1},)"
            R"({"canceled":0,"doing":2,"done":1,"name":"Work","rel":"Work","todo":1}])");

  const std::vector<std::string> all{"Home/Tasks.md:0:Paint @2024-06-01 !urgent", "Home/Tasks.md:1:Dropped",
                                     "Work/Tasks.md:1:Write spec !low", "Work/Tasks.md:2:Review +bob",
                                     "Work/Tasks.md:3:Ship"};
  struct Case {
    json args;
    std::vector<std::string> issues;
    std::string error;
  };
  // A project of "/" trims to nothing and, like the number 7, means every project; a status of
  // false or "" means no filter. "Ext" and "../x" lie outside the vault and give an empty list,
  // while "Missing" would lie inside and is an error. A status in the wrong case is refused, not
  // ignored.
  const std::vector<Case> cases{
      {json::object(), all, ""},
      {json{{"project", "/"}}, all, ""},
      {json{{"project", 7}, {"status", false}}, all, ""},
      {json{{"status", ""}}, all, ""},
      {json{{"project", "/Work/"}}, {all[2], all[3], all[4]}, ""},
      {json{{"project", "Work"}, {"status", "doing"}}, {all[3]}, ""},
      {json{{"status", "canceled"}}, {all[1]}, ""},
      {json{{"project", "Ext"}}, {}, ""},
      {json{{"status", "Doing"}}, {}, "invalid input: status must be todo, doing, done or canceled"},
      {json{{"project", "Missing"}}, {}, "not found: Missing"},
      {json{{"project", "../x"}}, {}, ""},
  };
  for (const Case& c : cases) {
    auto r = run("list_issues", c.args);
    if (!c.error.empty()) {
      ASSERT_FALSE(r) << c.args.dump();
      EXPECT_EQ(r.error().message(), c.error) << c.args.dump();
      continue;
    }
    ASSERT_TRUE(r) << c.args.dump() << ": " << r.error();
    EXPECT_EQ(addresses(*r), c.issues) << c.args.dump();
  }

  auto one = run("list_issues", json{{"project", "Home"}});
  ASSERT_TRUE(one);
  // The whole object is pinned, absent values included: they are sent as null or an empty array
  // and not left out. The due date and the priority are lifted out of the title, while the text
  // keeps every word because later edits must quote it. The keys come out sorted by name.
  EXPECT_EQ((*one)[0].dump(),
            R"({"agent":null,"closed":null,"created":null,"depth":0,"doneBy":null,"due":"2024-06-01",)"
            R"("line":0,"notes":[],"priority":"urgent","rel":"Home/Tasks.md","status":"todo","tags":[],)"
            R"("text":"Paint @2024-06-01 !urgent","title":"Paint"})");

  // The leaked urgent doing task would win if it were counted.
  auto next = run("next_issue", json::object());
  ASSERT_TRUE(next);
  EXPECT_EQ((*next)["issue"]["text"], "Review +bob");
}

TEST_F(ProjectToolsTest, NextIssue) {
  mark("P");
  struct Case {
    std::string tasks;
    json expected;  // the chosen issue's text, or null
  };
  // An issue being worked on beats an urgent one not yet begun, and closed issues are never
  // chosen. With equal priority the earlier due date wins, so 2024-06-01 goes before 2024-09-01
  // although it stands lower in the note, and a date as far off as 2030 still beats none. Full
  // ties go to the first in the note.
  const std::vector<Case> cases{
      {"- [x] Done\n- [-] Dropped\n", nullptr},
      {"", nullptr},
      {"- [ ] Urgent !urgent\n- [/] Doing\n", "Doing"},
      {"- [ ] First !high\n- [ ] Second !high\n", "First !high"},
      {"- [ ] Late !high @2024-09-01\n- [ ] Soon !high @2024-06-01\n- [ ] Plain\n", "Soon !high @2024-06-01"},
      {"- [ ] No due !low\n- [ ] Due !low @2030-01-01\n", "Due !low @2030-01-01"},
  };
  for (const Case& c : cases) {
    // Overwrites the note and leaves the marker in place, so no reset is needed between cases.
    write("P/Tasks.md", c.tasks);
    auto r = run("next_issue", json{{"project", "P"}});
    ASSERT_TRUE(r) << c.tasks << ": " << r.error();
    // The key is there even when nothing was chosen, so an agent can read "issue" without first
    // testing for it.
    ASSERT_EQ(test::keys_of(*r), std::vector<std::string>{"issue"});
    if (c.expected.is_null()) {
      EXPECT_TRUE((*r)["issue"].is_null()) << c.tasks;
    } else {
      EXPECT_EQ((*r)["issue"]["text"], c.expected) << c.tasks;
    }
  }
}

TEST_F(ProjectToolsTest, ClaimIssue) {
  struct Case {
    std::string name;
    std::string before;  // the whole note
    json args;           // "path" "P/Tasks.md" is added unless given
    std::string after;   // expected note, when `error` is empty
    std::string agent;   // expected name in the claim event
    std::string title;   // expected title in the claim event
    std::string error;
  };
  // The successes cover what is replaced and what is kept: in the second case the closing stamp
  // and the done-by word go, while the created stamp, indent and bullet stay, and " Claude Code "
  // becomes "Claude-Code". In the failures a line of 0.0 or "0" counts as missing, since a whole
  // number is asked for. The punctuation case also names a note that does not exist, which proves
  // the name is checked before the note is opened.
  const std::vector<Case> cases{
      {"replaces an earlier claim", "# T\n- [ ] Fix login +bob !high\n",
       json{{"agent", "alice"}, {"line", 1}, {"text", "Fix login +bob !high"}},
       "# T\n- [/] Fix login !high +alice\n", "alice", "Fix login", ""},
      {"drops closing stamps, keeps created",
       "  * [x] Ship \u25F72024-05-01T10:00 \u27132024-05-02T11:00 \u2713by:bob\n",
       json{{"agent", " Claude Code "}, {"line", 0},
            {"text", "Ship \u25F72024-05-01T10:00 \u27132024-05-02T11:00 \u2713by:bob"}},
       "  * [/] Ship \u25F72024-05-01T10:00 +Claude-Code\n", "Claude-Code", "Ship", ""},
      {"keeps CRLF", "- [ ] A\r\n- [ ] B\r\n", json{{"line", 1}, {"text", "B"}}, "- [ ] A\r\n- [/] B +agent\r\n",
       "agent", "B", ""},
      {"empty agent is agent", "- [ ] A\n", json{{"agent", ""}, {"line", 0}, {"text", "A"}}, "- [/] A +agent\n",
       "agent", "A", ""},
      {"already claimed is written again", "- [/] A +zed\n", json{{"agent", "zed"}, {"line", 0}, {"text", "A +zed"}},
       "- [/] A +zed\n", "zed", "A", ""},
      {"punctuation agent", "- [ ] A\n", json{{"agent", "!!!"}, {"path", "Gone.md"}, {"line", 0}, {"text", "A"}}, "",
       "", "", "invalid input: agent name must start with a letter"},
      {"digit first", "- [ ] A\n", json{{"agent", "2bot"}, {"line", 0}, {"text", "A"}}, "", "", "",
       "invalid input: agent name must start with a letter"},
      {"line past the end", "- [ ] A\n", json{{"line", 9}, {"text", "A"}}, "", "", "",
       "invalid input: task no longer exists"},
      {"text changed", "- [ ] A edited\n", json{{"line", 0}, {"text", "A"}}, "", "", "",
       "invalid input: task no longer exists"},
      {"not a task line", "# A\n", json{{"line", 0}, {"text", "A"}}, "", "", "",
       "invalid input: task no longer exists"},
      {"float line", "- [ ] A\n", json{{"line", 0.0}, {"text", "A"}}, "", "", "", "invalid input: line is required"},
      {"text line", "- [ ] A\n", json{{"line", "0"}, {"text", "A"}}, "", "", "", "invalid input: line is required"},
      {"no text", "- [ ] A\n", json{{"line", 0}, {"text", " "}}, "", "", "", "invalid input: text is required"},
      {"no path", "- [ ] A\n", json{{"path", nullptr}, {"line", 0}, {"text", "A"}}, "", "", "",
       "invalid input: path is required"},
      {"missing note", "- [ ] A\n", json{{"path", "P/Gone.md"}, {"line", 0}, {"text", "A"}}, "", "", "",
       "not found: P/Gone.md"},
  };
  for (const Case& c : cases) {
    reset();
    write("P/Tasks.md", c.before);
    json args = c.args;
    if (!args.contains("path")) args["path"] = "P/Tasks.md";
    // Taken after the note is written, so the comparison further down also catches a log or
    // history file left behind by a refused claim.
    const auto before = test::files_under(root());
    // Needs some value before the inner block fills it in; an error is used, so a call that never
    // ran could not pass for a success.
    Result<json> r = fail(AppError::other("unset"));
    {
      // The log carries a different name from the agents in the cases, so the claim event checked
      // below can have its name from the arguments alone.
      const agent_log::AgentWriteLog acting("mcp-client", clock_);
    // env_ outlives this block but the log does not, so the pointer is lent through a guard. The
    // guard is declared after the log and is therefore destroyed before it.
    const test::ScopedPointer<agent_log::AgentWriteLog> lent(env_.agent, &acting);
      r = run("claim_issue", args);
    }
    if (!c.error.empty()) {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error().message(), c.error) << c.name;
      EXPECT_EQ(test::files_under(root()), before) << c.name;
      continue;
    }
    ASSERT_TRUE(r) << c.name << ": " << r.error();
    EXPECT_EQ(r->dump(), R"({"claimed":true})");
    EXPECT_EQ(read("P/Tasks.md"), c.after) << c.name;
    const auto events = agent_log::read_agent_log(root());
    // One claim leaves two events: the write of the note first, then the claim, which the handler
    // logs once the write has succeeded.
    ASSERT_EQ(events.size(), 2u) << c.name;
    EXPECT_EQ(events[0].kind(), "write") << c.name;
    // Stops here on another kind, because the std::get below would throw on it.
    ASSERT_EQ(events[1].kind(), "claim") << c.name;
    const auto& claim = std::get<Event::Claim>(events[1].data);
    EXPECT_EQ(claim.agent, c.agent) << c.name;
    EXPECT_EQ(claim.rel, "P/Tasks.md") << c.name;
    EXPECT_EQ(claim.title, c.title) << c.name;
    // One snapshot per claim, also when the claim changed nothing in the text: the case that is
    // already claimed is written again as well.
    EXPECT_EQ(history::list_snapshot_times(history::history_dir(root(), "P/Tasks.md")).size(), 1u) << c.name;
  }
}

TEST_F(ProjectToolsTest, IssueEdits) {
  // The cases address these lines by number: the heading is 0, One is 1, Two is 2 with its note at
  // 3, Three is 4 and Nested is 5. Two and Three have something indented below them, which makes
  // them useful for seeing whether a move takes it along.
  constexpr std::string_view kNote =
      "# T\n"
      "- [ ] One !high +bob\n"
      "- [/] Two +alice\n"
      "  - note\n"
      "- [ ] Three\n"
      "  - [ ] Nested\n";
  // The clock stands at 09:05:30; the stamp stops at the minute and drops the 30 seconds.
  const std::string done_stamp = "\u27132024-05-17T09:05";
  struct Case {
    std::string tool;
    json args;  // "path" "T.md" is added unless given
    std::string after;
    std::string answer;  // expected answer, when `error` is empty
    std::string error;
  };
  const std::vector<Case> cases{
      {"set_issue_status", json{{"line", 2}, {"text", "Two +alice"}, {"status", "done"}},
       "# T\n- [ ] One !high +bob\n- [x] Two " + done_stamp +
           " \u2713by:alice\n  - note\n- [ ] Three\n  - [ ] Nested\n",
       R"({"updated":true})", ""},
      {"set_issue_status", json{{"line", 2}, {"text", "Two +alice"}, {"status", "todo"}},
       "# T\n- [ ] One !high +bob\n- [ ] Two\n  - note\n- [ ] Three\n  - [ ] Nested\n", R"({"updated":true})", ""},
      {"set_issue_status", json{{"line", 2}, {"text", "Two +alice"}, {"status", "Done"}}, "", "",
       "invalid input: status must be todo, doing, done or canceled"},
      {"set_issue_status", json{{"line", 2}, {"text", "Two +alice"}}, "", "", "invalid input: status is required"},
      {"set_issue_status", json{{"line", 1}, {"text", "Two +alice"}, {"status", "done"}}, "", "",
       "invalid input: task no longer exists"},
      {"set_issue_priority", json{{"line", 1}, {"text", "One !high +bob"}, {"priority", "none"}},
       "# T\n- [ ] One +bob\n- [/] Two +alice\n  - note\n- [ ] Three\n  - [ ] Nested\n", R"({"updated":true})", ""},
      {"set_issue_priority", json{{"line", 4}, {"text", "Three"}, {"priority", "urgent"}},
       "# T\n- [ ] One !high +bob\n- [/] Two +alice\n  - note\n- [ ] Three !urgent\n  - [ ] Nested\n",
       R"({"updated":true})", ""},
      {"set_issue_priority", json{{"line", 1}, {"text", "One !high +bob"}, {"priority", "None"}}, "", "",
       "invalid input: priority must be urgent, high, medium, low or none"},
      {"set_issue_priority", json{{"line", 1}, {"text", "One !high +bob"}, {"priority", 3}}, "", "",
       "invalid input: priority is required"},
      {"move_issue",
       json{{"line", 1}, {"text", "One !high +bob"}, {"target_line", 2}, {"target_text", "Two +alice"}},
       "# T\n- [/] Two +alice\n  - note\n- [ ] One !high +bob\n- [ ] Three\n  - [ ] Nested\n", R"({"moved":true})", ""},
      {"move_issue",
       json{{"line", 4}, {"text", "Three"}, {"target_line", 1}, {"target_text", "One !high +bob"},
            {"position", "before"}},
       "# T\n- [ ] Three\n  - [ ] Nested\n- [ ] One !high +bob\n- [/] Two +alice\n  - note\n", R"({"moved":true})",
       ""},
      {"move_issue",
       json{{"line", 1}, {"text", "One !high +bob"}, {"target_line", 2}, {"target_text", "Two +alice"},
            {"position", "middle"}},
       "", "", "invalid input: position must be before or after"},
      {"move_issue", json{{"line", 1}, {"text", "One !high +bob"}, {"target_line", -2}, {"target_text", "Two"}}, "",
       "", "invalid input: target_line is required"},
      {"move_issue", json{{"line", 1}, {"text", "One !high +bob"}, {"target_line", 2}}, "", "",
       "invalid input: target_text is required"},
      {"move_issue", json{{"line", 1}, {"text", "One !high +bob"}, {"target_line", 5}, {"target_text", "Nested"}},
       "", "", "invalid input: tasks are nested differently"},
      {"add_decision", json{{"line", 2}, {"text", "Two +alice"}, {"decision", " Use SQLite "}},
       "# T\n- [ ] One !high +bob\n- [/] Two +alice\n  - note\n  - Use SQLite\n- [ ] Three\n  - [ ] Nested\n",
       R"({"added":true})", ""},
      {"add_decision", json{{"line", 2}, {"text", "Two +alice"}, {"decision", "a\nb"}}, "", "",
       "invalid input: a decision must be one line"},
      {"add_decision", json{{"line", 2}, {"text", "Two +alice"}}, "", "", "invalid input: decision is required"},
      {"add_decision", json{{"line", 2}, {"text", "Two"}, {"decision", "x"}}, "", "",
       "invalid input: task no longer exists"},
  };
  for (const Case& c : cases) {
    reset();
    write("T.md", kNote);
    json args = c.args;
    if (!args.contains("path")) args["path"] = "T.md";
    // Many cases use the same tool, so the arguments are part of the label; otherwise a failure
    // could not be traced to its row.
    const std::string label = c.tool + " " + c.args.dump();
    const auto before = test::files_under(root());
    auto r = run(c.tool, args);
    if (!c.error.empty()) {
      ASSERT_FALSE(r) << label;
      EXPECT_EQ(r.error().message(), c.error) << label;
      // Compares the whole tree and not just the note, so a snapshot made for a refused edit would
      // be noticed.
      EXPECT_EQ(test::files_under(root()), before) << label;
      continue;
    }
    ASSERT_TRUE(r) << label << ": " << r.error();
    EXPECT_EQ(r->dump(), c.answer) << label;
    EXPECT_EQ(read("T.md"), c.after) << label;
    EXPECT_EQ(history::list_snapshot_times(history::history_dir(root(), "T.md")).size(), 1u) << label;
    // The snapshot is named after the clock's milliseconds, here 1715936730000.keep, so the fixed
    // clock makes its name predictable.
    EXPECT_TRUE(fs::exists(history::history_dir(root(), "T.md") /
                           (std::to_string(clock_.now_ms()) + ".keep")))
        << label;
  }
}

TEST_F(ProjectToolsTest, AddIssue) {
  // Same minute as the closing stamps in the cases: an issue added as done or canceled gets both
  // stamps at once, the created one first.
  const std::string created = "\u25F72024-05-17T09:05";
  struct Case {
    std::string name;
    json args;
    std::string rel;    // the note written, when `error` is empty
    std::string after;  // its text
    std::string error;
  };
  // Work's note has no newline at its end, so the new task must first get a line of its own. Back
  // has both notes and the task goes to Backlog.md. Fresh has neither, so Tasks.md is created with
  // a heading. In the last four rows the link is the folder, the task note, a task note whose
  // target is missing, and the backlog; all four are refused by name.
  const std::vector<Case> cases{
      {"to Tasks.md", json{{"project", "Work"}, {"text", " Fix #bug !high "}}, "Work/Tasks.md",
       "# Tasks\n- [ ] Old\n- [ ] Fix #bug !high " + created + "\n", ""},
      {"done", json{{"project", "Work"}, {"text", "Shipped"}, {"status", "done"}}, "Work/Tasks.md",
       "# Tasks\n- [ ] Old\n- [x] Shipped " + created + " \u27132024-05-17T09:05\n", ""},
      {"empty status is todo", json{{"project", "Work"}, {"text", "X"}, {"status", ""}}, "Work/Tasks.md",
       "# Tasks\n- [ ] Old\n- [ ] X " + created + "\n", ""},
      {"to Backlog.md", json{{"project", "Back"}, {"text", "Y"}}, "Back/Backlog.md",
       "- [ ] B\n- [ ] Y " + created + "\n", ""},
      {"creates Tasks.md", json{{"project", "Fresh"}, {"text", "Z"}, {"status", "canceled"}}, "Fresh/Tasks.md",
       "# Tasks\n\n- [-] Z " + created + " \u27172024-05-17T09:05\n", ""},
      {"status case", json{{"project", "Work"}, {"text", "X"}, {"status", "Todo"}}, "", "",
       "invalid input: status must be todo, doing, done or canceled"},
      {"no project", json{{"text", "X"}}, "", "", "invalid input: project is required"},
      {"no text", json{{"project", "Work"}}, "", "", "invalid input: text is required"},
      {"two lines", json{{"project", "Work"}, {"text", "a\nb"}}, "", "", "invalid input: invalid task text"},
      {"notes root", json{{"project", "/"}, {"text", "X"}}, "", "",
       "invalid input: the notes root cannot be a project"},
      {"no marker", json{{"project", "Plain"}, {"text", "X"}}, "", "", "not found: Plain"},
      {"missing folder", json{{"project", "Nope"}, {"text", "X"}}, "", "", "not found: Nope"},
      {"linked folder", json{{"project", "Ext"}, {"text", "X"}}, "", "", "invalid path: Ext points outside the vault"},
      {"linked task note", json{{"project", "Leaky"}, {"text", "X"}}, "", "",
       "invalid path: Leaky/Tasks.md points outside the vault"},
      {"dangling task note", json{{"project", "Dangling"}, {"text", "X"}}, "", "",
       "invalid path: Dangling/Tasks.md points outside the vault"},
      {"linked backlog", json{{"project", "LinkedBacklog"}, {"text", "X"}}, "", "",
       "invalid path: LinkedBacklog/Backlog.md points outside the vault"},
  };
  test::TempDir outside;
  test::write_file(outside.path() / "Ext" / ".tamsel-project", "");
  test::write_file(outside.path() / "Ext" / "Tasks.md", "# Tasks\n");
  test::write_file(outside.path() / "Tasks.md", "# Outside\n");
  // Taken once before the loop, so a write through a link in one case would fail that case and the
  // ones after it.
  const auto outside_before = test::files_under(outside.path());
  for (const Case& c : cases) {
    reset();
    mark("Work");
    write("Work/Tasks.md", "# Tasks\n- [ ] Old");
    mark("Back");
    write("Back/Backlog.md", "- [ ] B\n");
    write("Back/Tasks.md", "# Tasks\n");
    mark("Fresh");
    // A real folder without the marker: it is answered as "not found", just like a folder that
    // does not exist.
    fs::create_directories(notes() / "Plain");
    fs::create_directory_symlink(outside.path() / "Ext", notes() / "Ext");
    mark("Leaky");
    fs::create_symlink(outside.path() / "Tasks.md", notes() / "Leaky" / "Tasks.md");
    mark("Dangling");
    // The target does not exist, so a test for existing files would miss this link, while writing
    // through it would create nothing.md outside the vault.
    fs::create_symlink(outside.path() / "nothing.md", notes() / "Dangling" / "Tasks.md");
    mark("LinkedBacklog");
    fs::create_symlink(outside.path() / "Tasks.md", notes() / "LinkedBacklog" / "Backlog.md");

    const auto before = test::files_under(root());
    Result<json> r = fail(AppError::other("unset"));
    {
      // A log is lent here too, so the empty log checked below means that adding an issue writes
      // no event, and not merely that no log was at hand.
      const agent_log::AgentWriteLog acting("mcp-client", clock_);
    const test::ScopedPointer<agent_log::AgentWriteLog> lent(env_.agent, &acting);
      r = run("add_issue", c.args);
    }
    EXPECT_EQ(test::files_under(outside.path()), outside_before) << c.name;
    EXPECT_FALSE(fs::exists(outside.path() / "nothing.md")) << c.name;
    // Adding an issue is not logged as an agent write.
    EXPECT_TRUE(agent_log::read_agent_log(root()).empty()) << c.name;
    if (!c.error.empty()) {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error().message(), c.error) << c.name;
      // Also shows that a refusal does not leave a half-made Tasks.md behind.
      EXPECT_EQ(test::files_under(root()), before) << c.name;
      continue;
    }
    ASSERT_TRUE(r) << c.name << ": " << r.error();
    EXPECT_EQ(r->dump(), json({{"path", c.rel}}).dump()) << c.name;
    EXPECT_EQ(read(c.rel), c.after) << c.name;
  }
}

TEST_F(ProjectToolsTest, EditsThroughALinkedFolderAreRefused) {
  test::TempDir outside;
  // The linked folder is a proper project with a matching task, so every call below would succeed
  // if the folder were in the vault.
  test::write_file(outside.path() / ".tamsel-project", "");
  test::write_file(outside.path() / "Tasks.md", "- [ ] Out\n");
  fs::create_directory_symlink(outside.path(), notes() / "Ext");
  // Just what each tool needs besides the address, which is the same for all and is added in the
  // loop. With all arguments valid, the link is the one reason left for a refusal.
  const std::vector<std::pair<std::string, json>> calls{
      {"claim_issue", json{{"agent", "alice"}}},
      {"set_issue_status", json{{"status", "done"}}},
      {"set_issue_priority", json{{"priority", "high"}}},
      {"move_issue", json{{"target_line", 0}, {"target_text", "Out"}}},
      {"add_decision", json{{"decision", "d"}}},
  };
  for (const auto& [tool, extra] : calls) {
    json args = extra;
    args["path"] = "Ext/Tasks.md";
    args["line"] = 0;
    args["text"] = "Out";
    auto r = run(tool, args);
    ASSERT_FALSE(r) << tool;
    EXPECT_EQ(r.error().message(), "invalid path: Ext/Tasks.md points outside the vault") << tool;
  }
  // Read by its real path, not through the link, after all five calls have run.
  EXPECT_EQ(platform::read_file(outside.path() / "Tasks.md").value(), "- [ ] Out\n");
  EXPECT_TRUE(agent_log::read_agent_log(root()).empty());
  // The refusal comes before a snapshot is taken, so not even the history folder has been created.
  EXPECT_FALSE(fs::exists(root() / ".tamsel" / "history"));
}

}  // namespace
}  // namespace tamsel::cli
