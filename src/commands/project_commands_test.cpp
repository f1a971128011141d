/*
 * These tests drive the project commands the way the page does, by name with a JSON payload, and
 * compare the exact JSON answer and the files left on disk. A test writes notes straight into a
 * vault folder, calls open() to make it the current vault, then sends commands through ok() or
 * failed(), which also check the kind of answer. Until open() has run, a command finds no vault.
 * Notes may also be written after open(), since the commands see them without the vault being
 * opened again. Expected answers are whole strings, so a renamed key, a changed key order or a
 * reworded message fails here.
 */
#include "commands/project_commands.h"

#include <gtest/gtest.h>

#include <string>

#include "command_fixture.h"
#include "platform/file_io.h"
#include "vault_store/layout.h"
#include "vault_store/rev.h"

namespace tamsel::commands {
namespace {

using shell::AnswerKind;
namespace fs = std::filesystem;

// Each test gets a fresh object and so its own vault, laid out on disk but not yet open. That gap
// is what lets NoVaultIsAnsweredByEveryCommand run on the same fixture.
class ProjectCommands : public test::CommandFixture {
 protected:
  // The folder has to exist before the layout is made in it. A failed layout is reported by
  // EXPECT_TRUE without ending the test, so later failures in the same test may only follow from
  // it.
  ProjectCommands() : root_(dir_.path() / "vault") {
    fs::create_directories(root_);
    EXPECT_TRUE(vault_store::ensure_vault_layout(root_).has_value());
  }

  // The path is relative to the notes folder, just like the `rel` the commands take, so one string
  // serves for both. The tests rely on write_file making missing parent folders: mark("Outer")
  // names a folder that nothing has created before.
  void note(const std::string& rel, std::string_view text) { test::write_file(root_ / "notes" / rel, text); }
  // The empty marker file alone makes the folder a project. Writing it directly instead of calling
  // set_project keeps template seeding out of tests that are not about it.
  void mark(const std::string& folder) { note(folder + "/.tamsel-project", ""); }
  std::string text_of(const std::string& rel) { return platform::read_file(root_ / "notes" / rel).value(); }
  // Starts at the vault root, unlike note() and text_of(), because the tests also look into
  // .tamsel; a note therefore needs the notes/ prefix here.
  bool exists(const fs::path& path) { return fs::exists(root_ / path); }
  void open() { app_.state<AppState>().set_current_vault(root_); }
  // A project Outer with a project Inner inside it, a folder that is no project, and a note
  // outside every project.
  void open_projects() {
    note("Loose.md", "- [ ] loose task\n");
    mark("Outer");
    note("Outer/Tasks.md", "# Tasks\n\n- [/] outer task !high\n  - a note\n");
    mark("Outer/Inner");
    // This closed task tells the two projects apart: it must count for Inner and stay out of
    // Outer's issues and counts, although its folder lies inside Outer.
    note("Outer/Inner/Plan.md", "- [x] inner task\n");
    note("Plain/x.md", "text\n");
    open();
  }

  // EXPECT is used because the ASSERT macros need a function returning void. The text is returned
  // even when the kind is wrong, so the caller's comparison then shows the unexpected answer too.
  std::string ok(std::string_view command, std::string_view args = "{}") {
    const auto answer = call(command, args);
    EXPECT_EQ(answer.kind, AnswerKind::Ok) << command << " " << args << ": " << answer.json_text;
    return answer.json_text;
  }
  // Two shapes come back from here: an object with `kind` and `message` when the command itself
  // fails, and a bare JSON string when an argument is refused.
  std::string failed(std::string_view command, std::string_view args = "{}") {
    const auto answer = call(command, args);
    EXPECT_EQ(answer.kind, AnswerKind::Error) << command << " " << args << ": " << answer.json_text;
    return answer.json_text;
  }

  // The task stamps are expected as fixed text, so the time zone is pinned; otherwise they would
  // depend on the machine that runs the tests.
  test::TimeZone utc_{"UTC"};  // the fixture's clock reads 2023-11-14T22:13 there
  fs::path root_;
};

// Plain pointers are enough because the tables hold string literals, which live as long as the
// program. WriteIssueContextRefusals needs its own type with std::string, since some of its
// answers are joined at run time.
struct Case {
  const char* command;
  const char* args;
  const char* answer;
};

// The payloads are well formed, so no argument is refused first. The folders and notes they name
// do not exist, so a command that looked for them before the vault would answer something other
// than no_vault.
TEST_F(ProjectCommands, NoVaultIsAnsweredByEveryCommand) {
  const char* calls[][2] = {
      {"vault_issues", "{}"},
      {"project_issues", R"({"rel":"P"})"},
      {"list_projects", "{}"},
      {"issue_context", R"({"rel":"a.md","line":0})"},
      {"set_project", R"({"rel":"P","on":true})"},
      {"add_issue", R"({"project":"P","text":"t"})"},
      {"create_issue_note", R"({"project":"P","title":"t"})"},
      {"write_issue_context", R"({"rel":"a.md","start":0,"end":0,"rev":"","content":""})"},
  };
  for (const auto& c : calls) {
    EXPECT_EQ(failed(c[0], c[1]), R"({"kind":"no_vault","message":"no vault is open"})") << c[0];
  }
}

// Covers what the listings take from a task line and which folders count as projects. In the first
// case `text` keeps the !high mark while `title` drops it and `priority` holds it, and [/] reads
// as doing. A folder without the marker is answered like a missing one, and both "/" and an empty
// `rel` mean the notes root.
TEST_F(ProjectCommands, Listings) {
  open_projects();
  const Case cases[] = {
      {"project_issues", R"({"rel":"Outer"})",
       R"([{"rel":"Outer/Tasks.md","line":2,"text":"outer task !high","title":"outer task","status":"doing",)"
       R"("priority":"high","due":null,"tags":[],"agent":null,"doneBy":null,"created":null,"closed":null,)"
       R"("notes":["a note"],"depth":0}])"},
      {"list_projects", "{}",
       R"([{"rel":"Outer","name":"Outer","todo":0,"doing":1,"done":0,"canceled":0},)"
       R"({"rel":"Outer/Inner","name":"Inner","todo":0,"doing":0,"done":1,"canceled":0}])"},
      {"project_issues", R"({"rel":"/"})",
       R"({"kind":"invalid_input","message":"invalid input: the notes root cannot be a project"})"},
      {"project_issues", R"({"rel":""})",
       R"({"kind":"invalid_input","message":"invalid input: the notes root cannot be a project"})"},
      {"project_issues", R"({"rel":"Plain"})", R"({"kind":"not_found","message":"not found: Plain"})"},
      {"project_issues", R"({"rel":"Missing/"})", R"({"kind":"not_found","message":"not found: Missing/"})"},
      {"project_issues", R"({"rel":"../Outer"})", R"({"kind":"invalid_path","message":"invalid path: ../Outer"})"},
  };
  // call() is used directly because the table mixes results with errors, so only the text is
  // compared and the kind is not.
  for (const Case& c : cases) EXPECT_EQ(call(c.command, c.args).json_text, c.answer) << c.command << " " << c.args;

  // Every task line of the vault, projects or not: a folder's notes before its sub-folders.
  const auto issues = nlohmann::json::parse(ok("vault_issues"));
  // The size is asserted, not just expected, because indexing a const JSON array past its end is
  // undefined. Loose.md counts although no project holds it, and Plain/x.md adds nothing because
  // it has no task line.
  ASSERT_EQ(issues.size(), 3u);
  EXPECT_EQ(issues[0]["rel"], "Loose.md");
  EXPECT_EQ(issues[1]["rel"], "Outer/Tasks.md");
  EXPECT_EQ(issues[2]["rel"], "Outer/Inner/Plan.md");
}

// An empty vault is a normal state: both listings answer an empty array, not null or an error.
TEST_F(ProjectCommands, EmptyVaultHasNoIssuesOrProjects) {
  open();
  EXPECT_EQ(ok("vault_issues"), "[]");
  EXPECT_EQ(ok("list_projects"), "[]");
}

// Follows one vault through marking, a second project and unmarking. The file .project-seeded
// records that the templates were handed out, and it alone decides whether that happens again.
TEST_F(ProjectCommands, SetProjectMarksAndSeedsTemplatesOnce) {
  note("P/a.md", "");
  note("Q/b.md", "");
  open();
  EXPECT_EQ(ok("set_project", R"({"rel":"P","on":true})"), "null");
  EXPECT_TRUE(exists("notes/P/.tamsel-project"));
  EXPECT_TRUE(exists(".tamsel/templates/PRD.md"));
  EXPECT_TRUE(exists(".tamsel/templates/Bug report.md"));
  EXPECT_TRUE(exists(".tamsel/templates/.project-seeded"));

  // Seeding happens once per vault, whatever the language or the templates now are.
  fs::remove(root_ / ".tamsel/templates/PRD.md");
  // Either change would expose a second seeding: PRD.md would come back after its removal, or the
  // bug report would appear under its Chinese name.
  ASSERT_TRUE(settings_.set_language(Language::ZhCN).has_value());
  EXPECT_EQ(ok("set_project", R"({"rel":"Q","on":true})"), "null");
  EXPECT_FALSE(exists(".tamsel/templates/PRD.md"));
  EXPECT_FALSE(exists(".tamsel/templates/Bug 报告.md"));

  // Switching off removes the marker file, and doing so again on an unmarked folder still
  // succeeds, so the page can repeat the call.
  EXPECT_EQ(ok("set_project", R"({"rel":"P","on":false})"), "null");
  EXPECT_FALSE(exists("notes/P/.tamsel-project"));
  EXPECT_EQ(ok("set_project", R"({"rel":"P","on":false})"), "null");
}

// The language set when the first project is switched on picks the template names: the bug report
// gets its Chinese name and not the English one, while PRD.md is called the same in both.
TEST_F(ProjectCommands, SetProjectSeedsInTheInterfaceLanguage) {
  note("P/a.md", "");
  open();
  ASSERT_TRUE(settings_.set_language(Language::ZhCN).has_value());
  // Switching off neither reads the settings nor seeds.
  EXPECT_EQ(ok("set_project", R"({"rel":"P","on":false})"), "null");
  EXPECT_FALSE(exists(".tamsel/templates/.project-seeded"));
  EXPECT_EQ(ok("set_project", R"({"rel":"P","on":true})"), "null");
  EXPECT_TRUE(exists(".tamsel/templates/PRD.md"));
  EXPECT_TRUE(exists(".tamsel/templates/Bug 报告.md"));
  EXPECT_FALSE(exists(".tamsel/templates/Bug report.md"));
}

// "/" is refused as the notes root, but "/abs" as an invalid path, because it is absolute. A note
// is answered as not found, since only a folder can be marked.
TEST_F(ProjectCommands, SetProjectRefusals) {
  note("P/a.md", "");
  open();
  const Case cases[] = {
      {"set_project", R"({"rel":"/","on":true})",
       R"({"kind":"invalid_input","message":"invalid input: the notes root cannot be a project"})"},
      {"set_project", R"({"rel":"Nope","on":true})", R"({"kind":"not_found","message":"not found: Nope"})"},
      {"set_project", R"({"rel":"P/a.md","on":true})", R"({"kind":"not_found","message":"not found: P/a.md"})"},
      {"set_project", R"({"rel":"/abs","on":true})", R"({"kind":"invalid_path","message":"invalid path: /abs"})"},
      {"set_project", R"({"rel":"P","on":"yes"})",
       R"("invalid args `on` for command `set_project`: invalid type: string \"yes\", expected a boolean")"},
  };
  for (const Case& c : cases) EXPECT_EQ(failed(c.command, c.args), c.answer) << c.args;
  // A refused call must stop before seeding, or it would use up the one time that templates are
  // handed out.
  EXPECT_FALSE(exists(".tamsel/templates/.project-seeded"));
}

// Checks which note takes a new task and how its line is built. With neither note present,
// Tasks.md is created with a heading, and later calls append to it.
TEST_F(ProjectCommands, AddIssueAppendsToTheTaskNote) {
  mark("P");
  open();
  EXPECT_EQ(ok("add_issue", R"({"project":"P","text":"  first\n"})"), R"("P/Tasks.md")");
  EXPECT_EQ(ok("add_issue", R"({"project":"P","text":"second","status":null})"), R"("P/Tasks.md")");
  EXPECT_EQ(ok("add_issue", R"({"project":"P","text":"third","status":"done"})"), R"("P/Tasks.md")");
  EXPECT_EQ(ok("add_issue", R"({"project":"P","text":"fourth","status":"canceled"})"), R"("P/Tasks.md")");
  // Every line carries the ◷ creation stamp. A task added as already closed gets a second stamp at
  // once: ✓ for done, ✗ for canceled.
  EXPECT_EQ(text_of("P/Tasks.md"),
            "# Tasks\n\n"
            "- [ ] first ◷2023-11-14T22:13\n"
            "- [ ] second ◷2023-11-14T22:13\n"
            "- [x] third ◷2023-11-14T22:13 ✓2023-11-14T22:13\n"
            "- [-] fourth ◷2023-11-14T22:13 ✗2023-11-14T22:13\n");

  // A Backlog note takes the tasks instead, a line break added before the new line.
  mark("B");
  note("B/Backlog.md", "# Backlog");
  EXPECT_EQ(ok("add_issue", R"({"project":"B","text":"later","status":"doing"})"), R"("B/Backlog.md")");
  EXPECT_EQ(text_of("B/Backlog.md"), "# Backlog\n- [/] later ◷2023-11-14T22:13\n");
}

// Text that is blank after trimming, or that would spread over two lines, cannot be one task line.
// An existing folder without the marker is not found as a project, and an unknown status is
// refused as an argument.
TEST_F(ProjectCommands, AddIssueRefusals) {
  mark("P");
  note("Plain/a.md", "");
  open();
  const Case cases[] = {
      {"add_issue", R"({"project":"P","text":"two\nlines"})",
       R"({"kind":"invalid_input","message":"invalid input: invalid task text"})"},
      {"add_issue", R"({"project":"P","text":"  "})",
       R"({"kind":"invalid_input","message":"invalid input: invalid task text"})"},
      {"add_issue", R"({"project":"Plain","text":"t"})", R"({"kind":"not_found","message":"not found: Plain"})"},
      {"add_issue", R"({"project":"/","text":"t"})",
       R"({"kind":"invalid_input","message":"invalid input: the notes root cannot be a project"})"},
      {"add_issue", R"({"project":"P","text":"t","status":"open"})",
       R"("invalid args `status` for command `add_issue`: unknown variant `open`, expected one of `todo`, `doing`, `done`, `canceled`")"},
  };
  for (const Case& c : cases) EXPECT_EQ(failed(c.command, c.args), c.answer) << c.args;
  // P is a real project, so this shows that the text and status are checked before the task note
  // is created.
  EXPECT_FALSE(exists("notes/P/Tasks.md"));
}

// The title is trimmed for both the file name and the heading, and the issues folder is made on
// first use.
TEST_F(ProjectCommands, CreateIssueNote) {
  mark("P");
  open();
  EXPECT_EQ(ok("create_issue_note", R"({"project":"P","title":" Login fails "})"), R"("P/issues/Login fails.md")");
  EXPECT_EQ(text_of("P/issues/Login fails.md"), "# Login fails\n\n");
  // A taken name gets a number, here "Login fails 2.md", and the first note is left alone. The
  // heading keeps the plain title, and the body is trimmed before a blank line is put after it.
  EXPECT_EQ(ok("create_issue_note", R"({"project":"P","title":"Login fails","body":"\n steps \n"})"),
            R"("P/issues/Login fails 2.md")");
  EXPECT_EQ(text_of("P/issues/Login fails 2.md"), "# Login fails\n\nsteps\n\n");
  EXPECT_EQ(failed("create_issue_note", R"({"project":"Q","title":"x"})"),
            R"({"kind":"not_found","message":"not found: Q"})");
}

TEST_F(ProjectCommands, IssueContextReadsTheSectionAroundALine) {
  note("n.md", "intro\n# Goals\n- [ ] ship\nmore\n# Other\nlast\n");
  open();
  // The rev covers the whole note and not just the section, so both reads below must give the same
  // one.
  const std::string rev = vault_store::note_rev(text_of("n.md"));
  EXPECT_EQ(ok("issue_context", R"({"rel":"n.md","line":2})"),
            R"({"start":1,"end":4,"line":2,"heading":"Goals","text":"# Goals\n- [ ] ship\nmore","rev":")" + rev +
                R"("})");
  // A line past the end reads the last line's section and keeps the line asked for.
  EXPECT_EQ(ok("issue_context", R"({"rel":"n.md","line":18446744073709551615})"),
            R"({"start":4,"end":6,"line":18446744073709551615,"heading":"Other","text":"# Other\nlast","rev":")" +
                rev + R"("})");
  EXPECT_EQ(failed("issue_context", R"({"rel":"gone.md","line":0})"),
            R"({"kind":"not_found","message":"not found: gone.md"})");
  EXPECT_EQ(failed("issue_context", R"({"rel":"../n.md","line":0})"),
            R"({"kind":"invalid_path","message":"invalid path: ../n.md"})");
}

// Text read by issue_context can be sent straight back: here start 1 and end 3 with unchanged
// content leave the note and its rev as they were. The answer is the rev of the note after the
// write.
TEST_F(ProjectCommands, WriteIssueContextRoundTripAndRecordsItsWrite) {
  const std::string text = "a\n# Goals\n- [ ] ship\n";
  note("n.md", text);
  open();
  const auto context = nlohmann::json::parse(ok("issue_context", R"({"rel":"n.md","line":2})"));
  nlohmann::json back = {{"rel", "n.md"},     {"start", context["start"]}, {"end", context["end"]},
                         {"rev", context["rev"]}, {"content", context["text"]}};
  EXPECT_EQ(ok("write_issue_context", back.dump()), nlohmann::json(context["rev"]).dump());
  EXPECT_EQ(text_of("n.md"), text);
  // A successful write leaves a stamp in SelfWrites under the note's full path.
  EXPECT_TRUE(app_.state<SelfWrites>().stamp(root_ / "notes/n.md").has_value());

  // A rev with blanks around it is checked trimmed; a blank rev skips the check.
  back["rev"] = "  " + context["rev"].get<std::string>() + " ";
  // The old rev still holds because the first write changed nothing. This content has no final
  // line break, yet the note keeps the one it had.
  back["content"] = "# Aims\n- [ ] ship";
  const std::string after = vault_store::note_rev("a\n# Aims\n- [ ] ship\n");
  EXPECT_EQ(ok("write_issue_context", back.dump()), "\"" + after + "\"");
  EXPECT_EQ(text_of("n.md"), "a\n# Aims\n- [ ] ship\n");
  // With start equal to end nothing is replaced and the content goes in before that line. Empty
  // content still counts as one line, so a blank line appears between "a" and "# Aims".
  EXPECT_EQ(ok("write_issue_context", R"({"rel":"n.md","start":1,"end":1,"rev":"   ","content":""})"),
            "\"" + vault_store::note_rev("a\n\n# Aims\n- [ ] ship\n") + "\"");
  EXPECT_EQ(text_of("n.md"), "a\n\n# Aims\n- [ ] ship\n");
}

// The note has two lines, so 2 is the highest valid start or end. An empty rev skips the check,
// but leaving the key out is refused.
TEST_F(ProjectCommands, WriteIssueContextRefusals) {
  note("n.md", "one\ntwo\n");
  open();
  const std::string rev = vault_store::note_rev("one\ntwo\n");
  const std::string outside = R"({"kind":"invalid_input","message":"invalid input: the range is outside the note"})";
  struct WriteCase {
    std::string args;
    std::string answer;
  };
  // The largest unsigned values are there so that bounds arithmetic that wraps round would show up
  // as an accepted range.
  const WriteCase cases[] = {
      // The end may be the number of lines, not one more.
      {R"({"rel":"n.md","start":0,"end":3,"rev":"","content":"x"})", outside},
      {R"({"rel":"n.md","start":2,"end":1,"rev":"","content":"x"})", outside},
      {R"({"rel":"n.md","start":18446744073709551615,"end":18446744073709551615,"rev":"","content":"x"})", outside},
      {R"({"rel":"n.md","start":0,"end":18446744073709551615,"rev":"","content":"x"})", outside},
      {R"({"rel":"n.md","start":0,"end":1,"rev":"000000000000","content":"x"})",
       R"({"kind":"conflict","message":"conflict: n.md changed since you read it (expected rev 000000000000, now )" +
           rev + R"(). Read it again and redo the edit on the new text; do not overwrite it blindly."})"},
      {R"({"rel":"gone.md","start":0,"end":0,"rev":"","content":"x"})",
       R"({"kind":"not_found","message":"not found: gone.md"})"},
      {R"({"rel":"/n.md","start":0,"end":0,"rev":"","content":"x"})",
       R"({"kind":"invalid_path","message":"invalid path: /n.md"})"},
      {R"({"rel":"n.md","start":0,"end":1,"content":"x"})",
       R"("invalid args `rev` for command `write_issue_context`: command write_issue_context missing required key rev")"},
  };
  for (const WriteCase& c : cases) EXPECT_EQ(failed("write_issue_context", c.args), c.answer) << c.args;
  EXPECT_EQ(text_of("n.md"), "one\ntwo\n");
  // This must come before the write below, which is meant to succeed; up to here no refused call
  // may have left a stamp.
  EXPECT_EQ(app_.state<SelfWrites>().size(), 0u);
  // A range of 2 to 2 sits just past the last line and is allowed, so "three" is appended. It is
  // the accepted neighbour of the refused end of 3.
  EXPECT_EQ(ok("write_issue_context", R"({"rel":"n.md","start":2,"end":2,"rev":")" + rev + R"(","content":"three"})"),
            "\"" + vault_store::note_rev("one\ntwo\nthree\n") + "\"");
}

}  // namespace
}  // namespace tamsel::commands
