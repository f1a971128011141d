/*
 * Checks where moved blocks land, which moves are refused, and what stripping notes leaves behind.
 * Every test writes a small note, calls the function with line numbers and task texts, and
 * compares the whole file afterwards, so a stray change to another line also fails. Where nothing
 * may be written, most checks also look for the history directory, which must not have appeared.
 */
#include "tasks/issue_move.h"

#include <gtest/gtest.h>

#include "platform/file_io.h"
#include "test_util.h"

namespace tamsel {
namespace {

class IssueMoveTest : public ::testing::Test {
 protected:
  void note(std::string_view text) { test::write_file(dir_.path() / "notes" / "n.md", text); }
  std::string text() const { return platform::read_file(dir_.path() / "notes" / "n.md").value(); }
  // Catches a write that puts back identical text, which comparing the note alone would miss.
  bool has_history() const { return std::filesystem::exists(dir_.path() / ".tamsel" / "history"); }
  Result<void> move(std::uint64_t line, std::string_view text, std::uint64_t target, std::string_view target_text,
                    bool after) {
    return move_issue_block(dir_.path(), "n.md", line, text, target, target_text, after, vault_store::WriteOrigin{}, clock_);
  }

  test::TempDir dir_;
  platform::FixedClock clock_{1715936730000};
};

// A (line 0, with a note on line 1), B (line 2), C (line 3).
constexpr std::string_view kABC = "- [ ] A\n  - a note\n- [ ] B\n- [ ] C\n";

TEST_F(IssueMoveTest, MovesTable) {
  struct Case {
    const char* name;
    std::uint64_t line;
    const char* text;
    std::uint64_t target;
    const char* target_text;
    bool after;
    std::string expected;
  };
  // "C after A" shows that `after` means after the target's whole block: A's block ends at 2, so C
  // goes there and not between A and its note. The point lies before C, so it needs no shift.
  const std::vector<Case> cases{
      {"A after C", 0, "A", 3, "C", true, "- [ ] B\n- [ ] C\n- [ ] A\n  - a note\n"},
      {"C before A", 3, "C", 0, "A", false, "- [ ] C\n- [ ] A\n  - a note\n- [ ] B\n"},
      {"C after A lands after A's note", 3, "C", 0, "A", true, "- [ ] A\n  - a note\n- [ ] C\n- [ ] B\n"},
      {"B before A", 2, "B", 0, "A", false, "- [ ] B\n- [ ] A\n  - a note\n- [ ] C\n"},
      {"A after B", 0, "A", 2, "B", true, "- [ ] B\n- [ ] A\n  - a note\n- [ ] C\n"},
  };
  for (const Case& c : cases) {
    note(kABC);
    ASSERT_TRUE(move(c.line, c.text, c.target, c.target_text, c.after)) << c.name;
    EXPECT_EQ(text(), c.expected) << c.name;
  }
}

TEST_F(IssueMoveTest, MovesThatKeepTheOrderWriteNothing) {
  note(kABC);
  ASSERT_TRUE(move(2, "B", 0, "A", true));    // after its own predecessor
  ASSERT_TRUE(move(0, "A", 2, "B", false));   // before the issue right after its lines
  EXPECT_EQ(text(), kABC);
  EXPECT_FALSE(has_history());
}

TEST_F(IssueMoveTest, BlankLineEndingTheBlockStays) {
  note("- [ ] A\n  - n\n\n- [ ] B\n");
  ASSERT_TRUE(move(0, "A", 3, "B", true));
  EXPECT_EQ(text(), "\n- [ ] B\n- [ ] A\n  - n\n");
}

TEST_F(IssueMoveTest, RefusalsWriteNothing) {
  const std::string original = "- [ ] A\n  - [ ] sub\n- [ ] B\n";
  note(original);
  struct Case {
    const char* name;
    Result<void> result;
    const char* payload;
  };
  // The moves run while this table is being built, all against the same note. The text comparison
  // after the loop therefore covers every one of them.
  const std::vector<Case> cases{
      {"moved text changed", move(0, "A2", 2, "B", false), "task no longer exists"},
      {"target text changed", move(0, "A", 2, "B2", false), "task no longer exists"},
      {"target past the end", move(0, "A", 9, "B", false), "task no longer exists"},
      {"target is a sub-task", move(2, "B", 1, "sub", false), "tasks are nested differently"},
      {"before itself", move(0, "A", 0, "A", false), "cannot move a task into itself"},
      {"after itself", move(2, "B", 2, "B", true), "cannot move a task into itself"},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.result) << c.name;
    EXPECT_EQ(c.result.error().kind(), AppError::Kind::InvalidInput) << c.name;
    EXPECT_EQ(c.result.error().payload(), c.payload) << c.name;
  }
  EXPECT_EQ(text(), original);
  EXPECT_FALSE(has_history());
}

TEST_F(IssueMoveTest, StripNotesKeepsSubTasks) {
  note("- [ ] A\n  - a\n  a paragraph\n  - [ ] sub\n    - sub note\n\n  - after blank\n- [ ] B\n");
  auto removed = strip_issue_notes(dir_.path(), "n.md", 0, "A", clock_);
  ASSERT_TRUE(removed);
  EXPECT_EQ(*removed, 2u);
  EXPECT_EQ(text(), "- [ ] A\n  - [ ] sub\n    - sub note\n\n  - after blank\n- [ ] B\n");

  // Nothing left to remove: 0 and no write.
  auto again = strip_issue_notes(dir_.path(), "n.md", 0, "A", clock_);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, 0u);

  auto stale = strip_issue_notes(dir_.path(), "n.md", 0, "old A", clock_);
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error().payload(), "task no longer exists");
}

}  // namespace
}  // namespace tamsel
