/*
 * Runs the three section tools against notes in a temporary vault and checks their answers, their
 * error texts and the files left on disk. The calls go through call_tool, so the path check that
 * precedes a handler is exercised together with the handler. Two tests are tables of cases in
 * which a non-empty error text marks an expected refusal. Heading lines count from 0, in the
 * arguments as in the answers, and a section runs to the next heading of the same or a higher
 * level.
 */
#include "tools/section_tools.h"

#include <gtest/gtest.h>

#include "agents/agent_log.h"
#include "vault_store/history.h"
#include "platform/file_io.h"
#include "test_util.h"
#include "tools/tools.h"
#include "vault_store/rev.h"

namespace tamsel::cli {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Gives each test a vault of its own, since GoogleTest builds a new fixture object per test. Notes
// live under notes/ and the vault's own data under .tamsel, both below root().
class SectionToolsTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(root() / ".tamsel"); }

  const fs::path& root() const { return dir_.path(); }
  // Back to an empty vault.
  void reset() {
    // Both trees go, because an old snapshot under .tamsel/history would be counted for the next
    // case.
    fs::remove_all(root() / "notes");
    fs::remove_all(root() / ".tamsel");
    fs::create_directories(root() / ".tamsel");
  }
  void write(const std::string& rel, std::string_view text) { test::write_file(root() / "notes" / rel, text); }
  std::string read(const std::string& rel) const { return platform::read_file(root() / "notes" / rel).value(); }

  // The tools run as agents reach them: through the dispatcher, with every access allowed.
  Result<json> run(std::string_view name, const json& args) { return call_tool(env_, CliAccess::Full, name, args); }

  // Declared before env_, because members are initialized in declaration order and env_ is built
  // from dir_.path() and keeps a reference to clock_.
  test::TempDir dir_;
  platform::FixedClock clock_{1715936730000};
  ToolEnv env_{dir_.path(), clock_};
};

// Counted from 0, the headings are Plan at 4, Steps at 6, Notes at 11, Later at 13 and notes at
// 14. The # lines at 2 and 9 sit in front matter and in a code fence and must not count as
// headings. Notes and notes differ only in case, which makes that text ambiguous.
constexpr std::string_view kPlan =
    "---\n"
    "title: x\n"
    "# Not a heading\n"
    "---\n"
    "# Plan\n"
    "Intro\n"
    "## Steps\n"
    "- a\n"
    "```\n"
    "# fenced\n"
    "```\n"
    "## Notes\n"
    "n1\n"
    "# Later\n"
    "## notes\n"
    "tail\n";

// A heading's lines value covers the heading and its subsections: Plan starts at 4 and Later at
// 13, so Plan has 9 lines, while Steps has 11 - 6 = 5.
TEST_F(SectionToolsTest, GetOutline) {
  write("p/Plan.md", kPlan);
  write("empty.md", "just text\n");

  auto outline = run("get_outline", json{{"path", "p/Plan.md"}});
  ASSERT_TRUE(outline) << outline.error();
  EXPECT_EQ(outline->dump(),
            R"({"headings":[{"level":1,"line":4,"lines":9,"title":"Plan"},)"
            R"({"level":2,"line":6,"lines":5,"title":"Steps"},)"
            R"({"level":2,"line":11,"lines":2,"title":"Notes"},)"
            R"({"level":1,"line":13,"lines":3,"title":"Later"},)"
            R"({"level":2,"line":14,"lines":2,"title":"notes"}],)"
            R"("path":"p/Plan.md","rev":")" +
                vault_store::note_rev(kPlan) + R"("})");

  auto none = run("get_outline", json{{"path", "empty.md"}});
  ASSERT_TRUE(none);
  EXPECT_EQ((*none)["headings"], json::array());
  EXPECT_EQ((*none)["rev"], vault_store::note_rev("just text\n"));
}

// Heading text matches without regard to case, outer spaces or leading # marks, whose number is
// not compared: "## later " finds the level 1 heading Later. A text that fits two headings is
// refused with both lines named instead of taking the first.
TEST_F(SectionToolsTest, ReadSection) {
  write("Plan.md", kPlan);
  const std::string rev = vault_store::note_rev(kPlan);
  struct Case {
    json args;
    std::string content;  // expected content, when `error` is empty
    std::uint64_t line = 0;
    std::string error;    // expected display text
  };
  // A missing, blank or numeric path, and an array in place of the arguments, get past
  // check_path_args and are refused by required_str_arg in the handler, whereas ../Plan.md is
  // refused before the handler runs. The expected content leaves out the section's final newline.
  const std::vector<Case> cases{
      {json{{"path", "Plan.md"}, {"heading", "Steps"}}, "## Steps\n- a\n```\n# fenced\n```", 6, ""},
      {json{{"path", "Plan.md"}, {"heading", "## later "}}, "# Later\n## notes\ntail", 13, ""},
      {json{{"path", "Plan.md"}, {"heading", "STEPS"}}, "## Steps\n- a\n```\n# fenced\n```", 6, ""},
      // A usable line wins over the text.
      {json{{"path", "Plan.md"}, {"heading", "nothing like it"}, {"line", 11}}, "## Notes\nn1", 11, ""},
      {json{{"path", "Plan.md"}, {"heading", "notes"}, {"line", 14}}, "## notes\ntail", 14, ""},
      {json{{"path", "Plan.md"}, {"heading", "Plan"}, {"line", 5}}, "", 0,
       "not found: no heading at line 5; call get_outline for the headings"},
      {json{{"path", "Plan.md"}, {"heading", "notes"}}, "", 0,
       "invalid input: more than one heading \"notes\" (lines 11, 14); pass line to pick one"},
      {json{{"path", "Plan.md"}, {"heading", " fenced "}}, "", 0,
       "not found: no heading \"fenced\"; call get_outline for the headings"},
      {json{{"path", "Plan.md"}, {"heading", "Not a heading"}}, "", 0,
       "not found: no heading \"Not a heading\"; call get_outline for the headings"},
      // A line that is not a non-negative integer counts as absent.
      {json{{"path", "Plan.md"}, {"line", 3.0}}, "", 0, "invalid input: heading or line is required"},
      {json{{"path", "Plan.md"}, {"line", -1}}, "", 0, "invalid input: heading or line is required"},
      {json{{"path", "Plan.md"}, {"line", "4"}, {"heading", "  "}}, "", 0,
       "invalid input: heading or line is required"},
      {json{{"path", "Plan.md"}, {"line", "4"}, {"heading", "later"}}, "# Later\n## notes\ntail", 13, ""},
      {json{{"heading", "Plan"}}, "", 0, "invalid input: path is required"},
      {json{{"path", "  "}, {"heading", "Plan"}}, "", 0, "invalid input: path is required"},
      {json{{"path", 3}, {"heading", "Plan"}}, "", 0, "invalid input: path is required"},
      {json::array(), "", 0, "invalid input: path is required"},
      {json{{"path", "Gone.md"}, {"heading", "Plan"}}, "", 0, "not found: Gone.md"},
      {json{{"path", "../Plan.md"}, {"heading", "Plan"}}, "", 0, "invalid path: ../Plan.md"},
  };
  for (const Case& c : cases) {
    auto r = run("read_section", c.args);
    if (!c.error.empty()) {
      ASSERT_FALSE(r) << c.args.dump();
      EXPECT_EQ(r.error().message(), c.error) << c.args.dump();
      continue;
    }
    ASSERT_TRUE(r) << c.args.dump() << ": " << r.error();
    EXPECT_EQ((*r)["content"], c.content) << c.args.dump();
    EXPECT_EQ((*r)["line"], c.line) << c.args.dump();
    EXPECT_EQ((*r)["rev"], rev);
    EXPECT_EQ((*r)["path"], c.args["path"]);
  }
  auto level = run("read_section", json{{"path", "Plan.md"}, {"line", 6}});
  ASSERT_TRUE(level);
  EXPECT_EQ(test::keys_of(*level), (std::vector<std::string>{"content", "level", "line", "path", "rev"}));
  EXPECT_EQ((*level)["level"], 2);
}

// Counted from 0, kNote has A at 0, B at 2 and C at 4, and A's section spans the whole note.
// Replace drops blank lines around the content and puts one blank line between it and the headings
// above and below. Append sets "- b" straight below "- a" but puts a blank line before plain text,
// and an append to A lands after C's text.
TEST_F(SectionToolsTest, EditSection) {
  constexpr std::string_view kNote = "# A\nintro\n## B\n- a\n## C\nc1\n";
  struct Case {
    std::string name;
    json args;          // "path" is added
    std::string after;  // expected text on disk when `error` is empty
    std::string error;  // expected display text; the note must then be untouched
  };
  // A stale expectedRev together with the unknown heading Z reports the conflict, because
  // check_rev runs before the heading lookup. The number 5 as content counts as missing, which a
  // replace refuses, while an empty text empties the section. The text "true" for dryRun is not
  // the JSON value true, so that case writes.
  const std::vector<Case> cases{
      {"replace", json{{"heading", "B"}, {"content", "\n\nnew\nlines\n"}},
       "# A\nintro\n## B\n\nnew\nlines\n\n## C\nc1\n", ""},
      {"replace takes subsections", json{{"heading", "A"}, {"mode", "replace"}, {"content", "x"}},
       "# A\n\nx\n", ""},
      {"explicit empty content empties", json{{"heading", "B"}, {"content", ""}}, "# A\nintro\n## B\n\n## C\nc1\n",
       ""},
      {"empty section at the end", json{{"line", 4}, {"content", ""}}, "# A\nintro\n## B\n- a\n## C\n", ""},
      {"append list item", json{{"heading", "b"}, {"mode", "append"}, {"content", "- b"}},
       "# A\nintro\n## B\n- a\n- b\n## C\nc1\n", ""},
      {"append text", json{{"heading", "B"}, {"mode", "append"}, {"content", "Text"}},
       "# A\nintro\n## B\n- a\n\nText\n## C\nc1\n", ""},
      {"append after subsections", json{{"heading", "A"}, {"mode", "append"}, {"content", "end"}},
       "# A\nintro\n## B\n- a\n## C\nc1\n\nend\n", ""},
      {"prepend", json{{"heading", "C"}, {"mode", "prepend"}, {"content", "first"}},
       "# A\nintro\n## B\n- a\n## C\nfirst\n\nc1\n", ""},
      {"dryRun as text is a write", json{{"heading", "C"}, {"content", "z"}, {"dryRun", "true"}},
       "# A\nintro\n## B\n- a\n## C\n\nz\n", ""},
      {"append without content changes nothing", json{{"heading", "C"}, {"mode", "append"}},
       std::string(kNote), ""},
      {"replace without content", json{{"heading", "B"}}, "", "invalid input: content is required"},
      {"replace with non-text content", json{{"heading", "B"}, {"mode", ""}, {"content", 5}}, "",
       "invalid input: content is required"},
      {"mode case", json{{"heading", "B"}, {"mode", "Append"}, {"content", "x"}}, "",
       "invalid input: mode must be replace, append or prepend"},
      {"no heading", json{{"content", "x"}}, "", "invalid input: heading or line is required"},
      {"unknown heading", json{{"heading", "Z"}, {"content", "x"}}, "",
       "not found: no heading \"Z\"; call get_outline for the headings"},
      {"stale rev before heading", json{{"heading", "Z"}, {"content", "x"}, {"expectedRev", " 000000000000 "}}, "",
       "conflict: n.md changed since you read it (expected rev 000000000000, now " + vault_store::note_rev(kNote) +
           "). Read it again and redo the edit on the new text; do not overwrite it blindly."},
      {"current rev passes", json{{"heading", "C"}, {"content", "q"}, {"expectedRev", vault_store::note_rev(kNote)}},
       "# A\nintro\n## B\n- a\n## C\n\nq\n", ""},
      {"blank rev passes", json{{"heading", "C"}, {"content", "q"}, {"expectedRev", "  "}},
       "# A\nintro\n## B\n- a\n## C\n\nq\n", ""},
  };
  for (const Case& c : cases) {
    reset();
    write("n.md", kNote);
    json args = c.args;
    args["path"] = "n.md";
    // Taken after the note is written, so that a refused edit can be shown to leave no snapshot or
    // log file behind either.
    const auto before = test::files_under(root());
    auto r = run("edit_section", args);
    if (!c.error.empty()) {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error().message(), c.error) << c.name;
      EXPECT_EQ(test::files_under(root()), before) << c.name;
      continue;
    }
    ASSERT_TRUE(r) << c.name << ": " << r.error();
    EXPECT_EQ(read("n.md"), c.after) << c.name;
    // The rev answered is that of the new text, so an agent can pass it as expectedRev of its next
    // edit without reading the note again.
    EXPECT_EQ((*r)["rev"], vault_store::note_rev(c.after)) << c.name;
    EXPECT_EQ((*r)["path"], "n.md");
    EXPECT_TRUE((*r)["line"].is_number_unsigned() || (*r)["line"].is_number_integer());
    // Only a change is written, and then with its own snapshot of the old text.
    const auto snapshots = history::list_snapshot_times(history::history_dir(root(), "n.md"));
    // The append without content yields the same text, for which the edit callback returns
    // nullopt, so nothing is written and no snapshot appears.
    EXPECT_EQ(snapshots.size(), c.after == kNote ? 0u : 1u) << c.name;
  }
}

// The line in the answer is that of the heading, not of the inserted text: B stays at 2 because
// the new lines go in below it.
TEST_F(SectionToolsTest, EditAnswersTheHeadingLineAndLogsAgentWrites) {
  write("n.md", "# A\nintro\n## B\nb\n");
  {
    // The log object must outlive its use through env_.agent. lent is declared second and is
    // therefore destroyed first, and the block ends before the log is read.
    const agent_log::AgentWriteLog acting("claude", clock_);
    const test::ScopedPointer<agent_log::AgentWriteLog> lent(env_.agent, &acting);
    auto r = run("edit_section", json{{"path", "n.md"}, {"heading", "B"}, {"mode", "prepend"}, {"content", "x\ny"}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["line"], 2);
  }
  const auto events = agent_log::read_agent_log(root());
  // One event is expected: the write is logged, and call_tool adds no call event of its own. The
  // ASSERT also guards the indexing below.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind(), "write");
  EXPECT_EQ(events[0].agent(), "claude");
  EXPECT_TRUE(fs::exists(root() / ".tamsel" / "history" / "n.md"));
}

TEST_F(SectionToolsTest, DryRunWritesNothing) {
  write("n.md", "# A\none\ntwo\n## B\nb\n");
  const auto before = test::files_under(root());
  auto r = run("edit_section",
               json{{"path", "n.md"}, {"heading", "A"}, {"content", "new"}, {"dryRun", true}});
  ASSERT_TRUE(r) << r.error();
  // From the current text to the edited one; the answer's rev is the current text's.
  const std::string diff = (*r)["diff"].get<std::string>();
  EXPECT_TRUE(diff.starts_with("@@ -1,")) << diff;
  // Replacing A also removes its subsection B, so four lines go and a blank line plus the new text
  // come in, while the heading stays as context.
  EXPECT_NE(diff.find("\n # A\n-one\n-two\n-## B\n-b\n+\n+new\n"), std::string::npos) << diff;
  EXPECT_EQ((*r)["dryRun"], true);
  EXPECT_EQ((*r)["path"], "n.md");
  EXPECT_EQ((*r)["rev"], vault_store::note_rev("# A\none\ntwo\n## B\nb\n"));
  EXPECT_EQ(test::keys_of(*r), (std::vector<std::string>{"diff", "dryRun", "path", "rev"}));
  auto same = run("edit_section", json{{"path", "n.md"}, {"heading", "B"}, {"mode", "append"}, {"dryRun", true}});
  ASSERT_TRUE(same);
  EXPECT_EQ((*same)["diff"], "");
  EXPECT_EQ(test::files_under(root()), before);
}

// The paths look as if they lay inside the vault, and only following the links shows that they
// lead out. One link is a folder and the other a file, and an edit is tried through both.
TEST_F(SectionToolsTest, LinksOutOfTheVaultAreRefused) {
  test::TempDir outside;
  test::write_file(outside.path() / "x.md", "# X\nsecret\n");
  fs::create_directories(root() / "notes");
  fs::create_directory_symlink(outside.path(), root() / "notes" / "out");
  fs::create_symlink(outside.path() / "x.md", root() / "notes" / "x.md");

  const std::vector<std::pair<std::string, json>> calls{
      {"get_outline", json{{"path", "out/x.md"}}},
      {"read_section", json{{"path", "x.md"}, {"heading", "X"}}},
      {"edit_section", json{{"path", "out/x.md"}, {"heading", "X"}, {"content", "gone"}}},
      {"edit_section", json{{"path", "x.md"}, {"heading", "X"}, {"content", "gone"}}},
  };
  for (const auto& [name, args] : calls) {
    auto r = run(name, args);
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(r.error().message(), "invalid path: " + args["path"].get<std::string>() + " points outside the vault");
  }
  // The error alone would not prove that nothing was written, so the outside file and the absence
  // of a history folder are checked too.
  EXPECT_EQ(platform::read_file(outside.path() / "x.md").value(), "# X\nsecret\n");
  EXPECT_FALSE(fs::exists(root() / ".tamsel" / "history"));
}

}  // namespace
}  // namespace tamsel::cli
