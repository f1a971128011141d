/*
 * Checks the task-line parser, the nesting of issues and the in-place edits, each through the
 * functions that `tasks/issues.h` declares. The first half hands strings to pure functions and
 * compares the records that come back. The second half uses a fixture that writes one note into a
 * temporary vault, runs edits on it and compares the whole file, so a stray change to a
 * neighbouring line or a line ending fails too. Stamps come from a fixed clock and time zone,
 * which lets the expected lines be written out literally. The edit tables take the text they
 * expect from `parse_task_line`, so a parser fault can surface there as a refused edit.
 */
#include "tasks/issues.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "platform/file_io.h"
#include "test_util.h"

namespace tamsel {
namespace {

// --- Task lines and words ----------------------------------------------------------------

TEST(IssuesTest, TaskLineTable) {
  // When `status` is none, `text` and `indent` are placeholders: the loop moves on before it
  // compares them.
  struct Case {
    std::string line;
    std::optional<IssueStatus> status;  // none: no task line
    std::string text;
    std::size_t indent;
  };
  // Indentation is counted in bytes, not columns: a tab gives 1, while U+3000 takes three bytes in
  // UTF-8 and gives 3, which puts the checkbox at byte 5. The refused lines depart from the form
  // in small ways: no text after the box, two spaces or a tab before it, a tab or nothing after
  // it, a numbered marker, an unknown mark inside it.
  const std::vector<Case> cases{
      {"- [ ] Fix it", IssueStatus::Todo, "Fix it", 0},
      {"* [/] Doing", IssueStatus::Doing, "Doing", 0},
      {"+ [x] done", IssueStatus::Done, "done", 0},
      {"- [X] Ship it", IssueStatus::Done, "Ship it", 0},
      {"- [-] dropped", IssueStatus::Canceled, "dropped", 0},
      {"\t- [ ] tabbed", IssueStatus::Todo, "tabbed", 1},
      {"\u3000- [ ] wide", IssueStatus::Todo, "wide", 3},
      {"  - [ ] Fix login\r", IssueStatus::Todo, "Fix login", 2},
      {"- [ ]   spaced   ", IssueStatus::Todo, "spaced", 0},
      {"- [ ]", std::nullopt, "", 0},
      {"- [ ]   ", std::nullopt, "", 0},
      {"-  [ ] a", std::nullopt, "", 0},
      {"- [ ]a", std::nullopt, "", 0},
      {"- [ ]\ta", std::nullopt, "", 0},
      {"1. [ ] a", std::nullopt, "", 0},
      {"- [?] a", std::nullopt, "", 0},
      {"-\t[ ] a", std::nullopt, "", 0},
      {"", std::nullopt, "", 0},
  };
  for (const Case& c : cases) {
    auto task = parse_task_line(c.line);
    // Ends the test on a mismatch, because the comparisons below dereference both optionals and
    // only agreement here makes that valid.
    ASSERT_EQ(task.has_value(), c.status.has_value()) << c.line;
    if (!task) continue;
    EXPECT_EQ(task->status, *c.status) << c.line;
    EXPECT_EQ(task->text, c.text) << c.line;
    EXPECT_EQ(task->indent, c.indent) << c.line;
    EXPECT_EQ(task->checkbox, c.indent + 2) << c.line;
  }
}

TEST(IssuesTest, ListItemPrefix) {
  auto item = list_item_prefix("  * note here");
  ASSERT_TRUE(item);
  EXPECT_EQ(item->indent, 2u);
  // Four bytes are gone from the front: two of indentation, then the marker and its space.
  EXPECT_EQ(item->rest, "note here");
  EXPECT_FALSE(list_item_prefix("-x"));
  EXPECT_FALSE(list_item_prefix("1. x"));
}

TEST(IssuesTest, IssueWordsOfAFullText) {
  // Each marked word leaves the title, and what remains is joined. The tag is lower-cased and
  // loses its comma, the priority is read in any case, and the stamp is kept without its mark.
  const IssueWords w =
      parse_issue_text("Write docs !HIGH #Docs, @2024-06-01 +build-bot \u25F72024-05-17T09:05");
  EXPECT_EQ(w.title, "Write docs");
  EXPECT_EQ(w.priority, Priority::High);
  EXPECT_EQ(w.tags, std::vector<std::string>{"docs"});
  EXPECT_EQ(w.due, "2024-06-01");
  EXPECT_EQ(w.agent, "build-bot");
  EXPECT_EQ(w.created, "2024-05-17T09:05");
  EXPECT_FALSE(w.closed);
  EXPECT_FALSE(w.doneBy);
}

TEST(IssuesTest, IssueWordsTable) {
  // The whole record is compared, so a word that lands in the wrong field fails even when the
  // title is right.
  struct Case {
    std::string text;
    IssueWords expected;
  };
  // Starts an expected record with just a title; fields a case doesn't set afterwards must stay
  // empty in the parsed record as well.
  auto words = [](std::string title) {
    IssueWords w;
    w.title = std::move(title);
    return w;
  };
  std::vector<Case> cases;
  {
    IssueWords w = words("a");
    w.closed = "2024-05-01";
    // The first closing stamp wins, whichever mark it has. The second is still taken out of the
    // title instead of being left there as text.
    cases.push_back({"a \u27132024-05-01 \u27172024-05-02", w});
  }
  {
    IssueWords w = words("task");
    w.priority = Priority::Medium;
    // As with stamps, the first priority word counts and the later one is dropped.
    cases.push_back({"!med !low task", w});
  }
  // Words that only resemble a due date or a tag stay in the title unchanged: a one-digit month, a
  // word for a date, a lone "#".
  cases.push_back({"@2024-1-01 @soon #", words("@2024-1-01 @soon #")});
  {
    IssueWords w = words("");
    // Tags keep their order and their duplicates: "#a" and "#A" both become "a" and both are
    // listed. Punctuation at the end is cut off, while "/", "_" and "-" inside a tag remain.
    w.tags = {"tag", "a", "a", "\u65E5\u672C/x_y-z"};
    cases.push_back({"#Tag, #a #A #\u65E5\u672C/x_y-z!", w});
  }
  cases.push_back({"#!! #a.b ##x", words("#!! #a.b ##x")});
  {
    // A time after a space is a word of its own, so the stamp holds the date alone and "09:30"
    // becomes the title.
    IssueWords w = words("09:30");
    w.closed = "2024-05-01";
    cases.push_back({"\u27132024-05-01 09:30", w});
  }
  // A claim name can't begin with a digit, so this stays plain text.
  cases.push_back({"+9lives", words("+9lives")});
  {
    IssueWords w = words("x");
    w.agent = "ab/c_d-1";
    cases.push_back({"+ab/c_d-1 x +second", w});
  }
  {
    IssueWords w = words("fix");
    w.doneBy = "ann";
    w.due = "2024-01-01";
    cases.push_back({"fix \u2713by:ann \u2713by:bob @2024-01-01 @2024-02-02", w});
  }
  {
    // A near miss is left in the title whole: a name that starts with a digit, an hour of one
    // digit, a letter after the date.
    IssueWords w = words("\u2713by:9x \u25F72024-05-17T9:05 \u25F79999-99-99x");
    cases.push_back({"\u2713by:9x \u25F72024-05-17T9:05 \u25F79999-99-99x", w});
  }
  {
    IssueWords w = words("");
    // Only the shape of a date is tested, not the calendar: month 99 and day 99 pass.
    w.created = "9999-99-99";
    cases.push_back({"\u25F79999-99-99", w});
  }
  {
    IssueWords w = words("\u00C9t\u00E9");
    w.priority = Priority::Urgent;
    cases.push_back({"\u00C9t\u00E9   !URGENT", w});
  }
  for (const Case& c : cases) EXPECT_EQ(parse_issue_text(c.text), c.expected) << c.text;
}

// --- Issues of a note ----------------------------------------------------------------------

// The (line, depth) of each issue.
std::vector<std::pair<std::uint64_t, std::uint64_t>> shape(const std::vector<Issue>& issues) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
  for (const Issue& i : issues) out.emplace_back(i.line, i.depth);
  return out;
}

TEST(IssuesTest, ParseIssuesNestingTable) {
  using Shape = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
  struct Case {
    const char* name;
    std::string text;
    Shape expected;
  };
  // Lines count from 0, and depth is the number of enclosing issues. In the first case "d" is
  // indented by 2, which closes "b" (2) and "c" (4) but not "a" (0), so its depth is 1. The fence
  // cases show that a fence line toggles the state whatever its marker or indentation: "~~~"
  // closes what "```" opened.
  const std::vector<Case> cases{
      {"nesting", "- [ ] a\n  - [ ] b\n    - [ ] c\n  - [ ] d\n- [ ] e", {{0, 0}, {1, 1}, {2, 2}, {3, 1}, {4, 0}}},
      {"blank lines keep nesting", "- [ ] a\n\n  - [ ] b", {{0, 0}, {2, 1}}},
      {"indented paragraph keeps nesting", "- [ ] a\n  some text\n  - [ ] b", {{0, 0}, {2, 1}}},
      {"paragraph at margin ends nesting", "- [ ] a\nsome text\n  - [ ] b", {{0, 0}, {2, 0}}},
      {"heading ends nesting", "- [ ] a\n## Later\n  - [ ] b", {{0, 0}, {2, 0}}},
      {"indented hash line is no heading", "- [ ] a\n  ## x\n  - [ ] b", {{0, 0}, {2, 1}}},
      {"bare hashes at margin still end nesting", "- [ ] a\n###\n  - [ ] b", {{0, 0}, {2, 0}}},
      {"list item at the same level ends nesting", "- [ ] a\n- plain\n  - [ ] b", {{0, 0}, {2, 0}}},
      {"backquote fence hides tasks", "```\n- [ ] hidden\n```\n- [ ] shown", {{3, 0}}},
      {"tilde line ends a backquote fence", "```\n- [ ] hidden\n~~~\n- [ ] shown", {{3, 0}}},
      {"indented fence counts too", "  ```\n- [ ] hidden\n  ```", {}},
      {"final empty line", "- [ ] a\n", {{0, 0}}},
  };
  for (const Case& c : cases) EXPECT_EQ(shape(parse_issues("n.md", c.text)), c.expected) << c.name;
}

TEST(IssuesTest, ParseIssuesFillsRecords) {
  const auto issues = parse_issues("Work/Plan.md",
                                   "# Plan\n"
                                   "- [/] Ship it !low #rel +bot\r\n"
                                   "  - decided to use X\n"
                                   "  * [?] odd box\n"
                                   "  -   \n"
                                   "  - [x] sub\n"
                                   "    - sub note\n"
                                   "  - back to parent\n"
                                   "- unrelated\n"
                                   "  - ignored: no enclosing issue\n");
  // Stops the test before the indexing below if the count is wrong.
  ASSERT_EQ(issues.size(), 2u);
  const Issue& a = issues[0];
  EXPECT_EQ(a.rel, "Work/Plan.md");
  EXPECT_EQ(a.line, 1u);
  EXPECT_EQ(a.text, "Ship it !low #rel +bot");
  EXPECT_EQ(a.title, "Ship it");
  EXPECT_EQ(a.status, IssueStatus::Doing);
  EXPECT_EQ(a.priority, Priority::Low);
  EXPECT_EQ(a.tags, std::vector<std::string>{"rel"});
  EXPECT_EQ(a.agent, "bot");
  // The "[?]" line fails the task-line test but is still a list item, so it becomes a note with
  // its box kept. The item with a blank text gives no note. "back to parent" is indented by 2, no
  // deeper than the sub-issue, so it goes to the outer issue. "- unrelated" at the margin then
  // ends the nesting, and the item under it belongs to nobody.
  EXPECT_EQ(a.notes, (std::vector<std::string>{"decided to use X", "[?] odd box", "back to parent"}));
  EXPECT_EQ(a.depth, 0u);
  EXPECT_EQ(issues[1].line, 5u);
  EXPECT_EQ(issues[1].depth, 1u);
  EXPECT_EQ(issues[1].notes, std::vector<std::string>{"sub note"});
}

// A second note appended after a first: its issues and notes nest only among themselves,
// and the count of task lines (fenced ones too) is never below the issues it gives.
TEST(IssuesTest, AppendIssuesAfterAnotherNote) {
  const std::string first = "- [ ] a\n  - [ ] b\n";
  const std::string second = "  - [ ] c\n    - note of c\n```\n- [ ] hidden\n```\n- [x] d\n  - [ ] e\n";
  std::vector<Issue> issues = parse_issues("one.md", first);
  append_issues("two.md", second, issues);
  // "c" is indented by 2 and would have depth 1 if "a" of the first note were still open; it must
  // start again at 0. Line numbers restart with the second text too.
  EXPECT_EQ(shape(issues), (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 0}, {1, 1}, {0, 0}, {5, 0}, {6, 1}}));
  EXPECT_EQ(issues[2].rel, "two.md");
  EXPECT_EQ(issues[2].notes, std::vector<std::string>{"note of c"});
  EXPECT_TRUE(issues[1].notes.empty());
  EXPECT_EQ(count_task_lines(first), 2u);
  // Four lines pass the test ("c", "hidden", "d", "e"), while the fence leaves three issues. The
  // count is thus an upper bound, not the number of issues.
  EXPECT_EQ(count_task_lines(second), 4u);
}

TEST(IssuesTest, IssueBlockEnd) {
  const std::vector<std::string> lines{"- [ ] a", "  - n", "  text", "", "  - after blank", "- [ ] b"};
  EXPECT_EQ(issue_block_end(lines, 0), 3u);
  // An issue with nothing under it gives the index after its own line, here the size of the
  // vector, so the result can be an insertion point but not always an index to read.
  EXPECT_EQ(issue_block_end(lines, 5), 6u);
}

// --- Edits -----------------------------------------------------------------------------

// Local times in a fixed zone, so stamps are predictable.
class IssuesEditsTest : public ::testing::Test {
 protected:
  // Edits are given the vault root and the path below `notes`, hence "n.md" in the calls and
  // `notes/n.md` on disk.
  void note(std::string_view text) { test::write_file(root() / "notes" / "n.md", text); }
  std::string text() const { return platform::read_file(root() / "notes" / "n.md").value(); }
  std::filesystem::path root() const { return dir_.path(); }
  // Tells whether a snapshot was kept, which reveals a write even where the note's bytes came out
  // the same.
  bool has_history() const { return std::filesystem::exists(root() / ".tamsel" / "history"); }

  test::TimeZone utc_{"UTC"};
  test::TempDir dir_;
  // 2024-05-17 09:05:30 UTC
  platform::FixedClock clock_{1715936730000};
};

TEST_F(IssuesEditsTest, IssueTimeNowIsLocal) {
  // The 30 seconds are cut off, not rounded up to 09:06.
  EXPECT_EQ(issue_time_now(clock_), "2024-05-17T09:05");
  setenv("TZ", "Asia/Tokyo", 1);
  // The C library is sure to pick up the changed `TZ` only after this call. Tokyo is nine hours
  // ahead of UTC, so 09:05 becomes 18:05.
  tzset();
  EXPECT_EQ(issue_time_now(clock_), "2024-05-17T18:05");
}

TEST_F(IssuesEditsTest, StatusTable) {
  struct Case {
    std::string line;
    IssueStatus status;
    std::string expected;  // the line after the edit
  };
  const std::vector<Case> cases{
      {"- [x] Ship it \u27132024-05-01T10:00 \u2713by:bot", IssueStatus::Todo, "- [ ] Ship it"},
      {"- [/] Ship it +bot", IssueStatus::Done, "- [x] Ship it \u27132024-05-17T09:05 \u2713by:bot"},
      {"- [x] Ship it \u27132024-05-01 \u2713by:ann", IssueStatus::Done,
       "- [x] Ship it \u27132024-05-01 \u2713by:ann"},
      {"- [x] Ship it \u27132024-05-01 \u2713by:ann", IssueStatus::Canceled, "- [-] Ship it \u27172024-05-17T09:05"},
      {"- [ ] \u27132024-01-01 Ship it", IssueStatus::Done, "- [x] Ship it \u27132024-01-01"},
      {"- [ ] Ship it +bot", IssueStatus::Doing, "- [/] Ship it +bot"},
      {"  * [X] Old task   ", IssueStatus::Todo, "  * [ ] Old task   "},
      {"- [x] a \u25F72024-01-01 \u27132024-02-02 +bot \u2713by:ann", IssueStatus::Doing,
       "- [/] a \u25F72024-01-01 +bot"},
      {"- [X] Done \u27132024-02-02", IssueStatus::Canceled, "- [-] Done \u27172024-05-17T09:05"},
      {"- [ ] a  b\r", IssueStatus::Done, "- [x] a b \u27132024-05-17T09:05\r"},
  };
  for (const Case& c : cases) {
    // The task sits between two other lines, so the comparison also covers them and the final line
    // feed.
    note("# T\n" + c.line + "\nafter\n");
    // The parsed text is trimmed, which the edit needs: it compares the expected text byte for
    // byte, so the raw rest of the line with its "\r" or trailing spaces would be refused.
    auto task = parse_task_line(c.line);
    ASSERT_TRUE(update_issue_status(root(), "n.md", 1, task->text, c.status, vault_store::WriteOrigin{}, clock_)) << c.line;
    EXPECT_EQ(text(), "# T\n" + c.expected + "\nafter\n") << c.line;
  }
}

TEST_F(IssuesEditsTest, UnchangedStatusWritesNothing) {
  note("- [x] Ship it \u27132024-05-01 \u2713by:ann");
  // Equal bytes wouldn't show whether the file was written again, so the modification time is
  // compared.
  const auto before = std::filesystem::last_write_time(root() / "notes" / "n.md");
  ASSERT_TRUE(update_issue_status(root(), "n.md", 0, "Ship it \u27132024-05-01 \u2713by:ann", IssueStatus::Done,
                                  vault_store::WriteOrigin{true}, clock_));
  EXPECT_EQ(std::filesystem::last_write_time(root() / "notes" / "n.md"), before);
  EXPECT_FALSE(has_history());
}

TEST_F(IssuesEditsTest, PriorityTable) {
  struct Case {
    std::string line;
    std::optional<Priority> priority;
    std::string expected;
  };
  // Priority words go from wherever they stand and the new one is put last, in its long lower-case
  // form: "!MED" becomes "!medium". The box is written afresh as well, which turns "[X]" into
  // "[x]".
  const std::vector<Case> cases{
      {"- [ ] !high Fix it !low", Priority::Urgent, "- [ ] Fix it !urgent"},
      {"- [ ] Fix it !urgent", Priority::Urgent, "- [ ] Fix it !urgent"},
      {"- [ ] Fix it !urgent", std::nullopt, "- [ ] Fix it"},
      {"- [X] Fix !MED", Priority::Medium, "- [x] Fix !medium"},
      {"\t+ [/] Fix\r", Priority::Low, "\t+ [/] Fix !low\r"},
  };
  for (const Case& c : cases) {
    note(c.line + "\n");
    auto task = parse_task_line(c.line);
    ASSERT_TRUE(update_issue_priority(root(), "n.md", 0, task->text, c.priority, vault_store::WriteOrigin{}, clock_)) << c.line;
    EXPECT_EQ(text(), c.expected + "\n") << c.line;
  }
}

TEST_F(IssuesEditsTest, TextReplacement) {
  note("- [X] old \u27132024-01-01\r\nx");
  ASSERT_TRUE(update_issue_text(root(), "n.md", 0, "old \u27132024-01-01", "  new  ", clock_));
  // Unlike the status and priority edits, this one leaves "[X]" as it was. The old stamp is part
  // of the text and goes with it, while the "\r" belongs to the line and stays.
  EXPECT_EQ(text(), "- [X] new\r\nx");
  // Written even when nothing changes.
  ASSERT_TRUE(update_issue_text(root(), "n.md", 0, "new", "new", clock_));
  EXPECT_EQ(text(), "- [X] new\r\nx");
}

TEST_F(IssuesEditsTest, DecisionGoesAfterTheBlock) {
  note("# P\n  - [ ] a\n    - one\n    - two\n\n  - [ ] b\r\n");
  ASSERT_TRUE(add_issue_decision(root(), "n.md", 1, "a", " use X ", vault_store::WriteOrigin{}, clock_));
  // The decision is trimmed and indented two bytes deeper than its issue, 2 + 2 = 4, which makes
  // it parse as a note of that issue. It goes before the blank line, where the block ends.
  EXPECT_EQ(text(), "# P\n  - [ ] a\n    - one\n    - two\n    - use X\n\n  - [ ] b\r\n");
  ASSERT_TRUE(add_issue_decision(root(), "n.md", 6, "b", "keep", vault_store::WriteOrigin{}, clock_));
  // The new line takes over the "\r" of the issue's line, so a note with CRLF endings stays
  // consistent.
  EXPECT_EQ(text(), "# P\n  - [ ] a\n    - one\n    - two\n    - use X\n\n  - [ ] b\r\n    - keep\r\n");
  // Read back, the decision is a note of its issue.
  EXPECT_EQ(parse_issues("n.md", text())[0].notes, (std::vector<std::string>{"one", "two", "use X"}));
}

TEST_F(IssuesEditsTest, RefusedEditsWriteNothing) {
  const std::string original = "- [ ] Fix it\n  - n\nplain\n";
  note(original);
  struct Case {
    const char* name;
    Result<void> result;
    std::string payload;
  };
  // The calls run while this table is being built, so all eight edits have been tried on the same
  // note before the first check. That is why one comparison of the file after the loop is enough.
  // "plain" matches its line exactly and is still refused, since the line must also be a task.
  const std::vector<Case> cases{
      {"trailing space in expected", update_issue_status(root(), "n.md", 0, "Fix it ", IssueStatus::Done, vault_store::WriteOrigin{true}, clock_),
       "task no longer exists"},
      {"line past the end", update_issue_priority(root(), "n.md", 9, "Fix it", Priority::High, vault_store::WriteOrigin{true}, clock_),
       "task no longer exists"},
      {"line is no task", update_issue_text(root(), "n.md", 2, "plain", "x", clock_), "task no longer exists"},
      {"changed text", add_issue_decision(root(), "n.md", 0, "Fix that", "d", vault_store::WriteOrigin{}, clock_), "task no longer exists"},
      {"two-line text", update_issue_text(root(), "n.md", 0, "Fix it", "a\nb", clock_), "invalid task text"},
      {"blank text", update_issue_text(root(), "n.md", 0, "Fix it", " \t ", clock_), "invalid task text"},
      {"two-line decision", add_issue_decision(root(), "n.md", 0, "Fix it", "a\nb", vault_store::WriteOrigin{}, clock_),
       "a decision must be one line"},
      {"empty decision", add_issue_decision(root(), "n.md", 0, "Fix it", "", vault_store::WriteOrigin{}, clock_), "a decision must be one line"},
  };
  for (const Case& c : cases) {
    // A result that succeeded has no error to read, so the test must stop here before the lines
    // below ask for one.
    ASSERT_FALSE(c.result) << c.name;
    EXPECT_EQ(c.result.error().kind(), AppError::Kind::InvalidInput) << c.name;
    EXPECT_EQ(c.result.error().payload(), c.payload) << c.name;
  }
  EXPECT_EQ(text(), original);
  EXPECT_FALSE(has_history());

  // The argument checks come before the note is read: no not_found for a missing note.
  auto missing = update_issue_text(root(), "missing.md", 0, "x", "", clock_);
  EXPECT_EQ(missing.error().payload(), "invalid task text");
  // With valid arguments the edit gets as far as reading the note, and the missing file is
  // reported as such.
  auto missing_note = update_issue_status(root(), "missing.md", 0, "x", IssueStatus::Done, vault_store::WriteOrigin{}, clock_);
  EXPECT_EQ(missing_note.error().kind(), AppError::Kind::NotFound);
}

TEST_F(IssuesEditsTest, NoteLinesRoundTrip) {
  note("a\r\nb\n\n");
  auto lines = read_note_lines(root(), "n.md");
  ASSERT_TRUE(lines);
  // Two line feeds at the end give two empty strings: one for the blank line, one for what follows
  // the last line feed.
  EXPECT_EQ(*lines, (std::vector<std::string>{"a\r", "b", "", ""}));
  // Returning true asks for a write although nothing changed, so the text goes through both the
  // cutting and the joining. The lines handed over must also match those of a plain read.
  const auto same = [&](std::vector<std::string>& held) -> Result<bool> {
    EXPECT_EQ(held, *lines);
    return true;
  };
  ASSERT_TRUE(edit_note_lines(root(), "n.md", same, vault_store::WriteOrigin{}, clock_));
  EXPECT_EQ(text(), "a\r\nb\n\n");
}

TEST_F(IssuesEditsTest, NewIssueLineText) {
  // The result has no list marker or checkbox; the caller has to put them in front.
  EXPECT_EQ(format_new_issue_line("  Ship  ", IssueStatus::Todo, clock_), "Ship \u25F72024-05-17T09:05");
  EXPECT_EQ(format_new_issue_line("Ship", IssueStatus::Doing, clock_), "Ship \u25F72024-05-17T09:05");
  EXPECT_EQ(format_new_issue_line("Ship", IssueStatus::Done, clock_),
            "Ship \u25F72024-05-17T09:05 \u27132024-05-17T09:05");
  EXPECT_EQ(format_new_issue_line("Ship", IssueStatus::Canceled, clock_),
            "Ship \u25F72024-05-17T09:05 \u27172024-05-17T09:05");
}

}  // namespace
}  // namespace tamsel
