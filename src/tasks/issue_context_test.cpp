/*
 * These tests read a window around a line, write ranges back, and compare the returned fields or
 * the file's text afterwards. They run on a real note in a temporary directory, which the fixture
 * rewrites before each case. A read supplies the range, the text and the rev that a later write
 * takes, so the round trip is tested as well as the two calls apart. Expected revs are computed
 * with note_rev from the whole note text, not written out by hand.
 */
#include "tasks/issue_context.h"

#include <gtest/gtest.h>

#include "platform/file_io.h"
#include "test_util.h"
#include "vault_store/rev.h"

namespace tamsel {
namespace {

class IssueContextTest : public ::testing::Test {
 protected:
  // The file goes under "notes" while the calls pass the directory above it and "n.md", so `rel`
  // is resolved against the notes directory and not against the root.
  void note(std::string_view text) { test::write_file(dir_.path() / "notes" / "n.md", text); }
  std::string text() const { return platform::read_file(dir_.path() / "notes" / "n.md").value(); }
  Result<IssueContext> read(std::uint64_t line) { return read_issue_context(dir_.path(), "n.md", line); }
  Result<std::string> write(std::uint64_t start, std::uint64_t end, std::optional<std::string_view> rev,
                            std::string_view content) {
    return write_note_range(dir_.path(), "n.md", start, end, rev, content, clock_);
  }

  test::TempDir dir_;
  platform::FixedClock clock_{1715936730000};
};

// Lines "L0" .. "L{n-1}", with the given lines replaced.
std::string numbered(std::size_t n, const std::vector<std::pair<std::size_t, std::string>>& at) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    std::string line = "L" + std::to_string(i);
    for (const auto& [k, v] : at) {
      if (k == i) line = v;
    }
    out += line + "\n";
  }
  return out;
}

TEST_F(IssueContextTest, WindowTable) {
  struct Case {
    const char* name;
    std::string text;
    std::uint64_t line;
    std::uint64_t start;
    std::uint64_t end;
    std::optional<std::string> heading;
  };
  const std::vector<Case> cases{
      {"long section is cut around the line", numbered(1000, {{10, "# Long"}, {900, "# Next"}}), 300, 220, 461,
       "Long"},
      {"innermost section", "# Plan\nx\nx\n## Next steps\nx\n- [ ] t\nx\n# Other\n", 5, 3, 7, "Next steps"},
      {"above the first heading after front matter", "---\na: b\nc: d\n---\nintro\n- [ ] t\n# H\nx\n", 5, 4, 6,
       std::nullopt},
      {"without front matter from the top", "intro\n- [ ] t\n# H\n", 1, 0, 2, std::nullopt},
      {"line past the end is clamped", "# H\na\nb\n", 50, 0, 3, "H"},
      {"no headings at all", "a\nb\nc", 1, 0, 3, std::nullopt},
      {"empty note", "", 0, 0, 1, std::nullopt},
  };
  for (const Case& c : cases) {
    note(c.text);
    auto ctx = read(c.line);
    // The assertion has to stop the test here, since the checks below dereference the result.
    ASSERT_TRUE(ctx) << c.name;
    EXPECT_EQ(ctx->start, c.start) << c.name;
    EXPECT_EQ(ctx->end, c.end) << c.name;
    EXPECT_EQ(ctx->line, c.line) << c.name;
    EXPECT_EQ(ctx->heading, c.heading) << c.name;
    EXPECT_EQ(ctx->rev, vault_store::note_rev(c.text)) << c.name;
  }
}

TEST_F(IssueContextTest, WindowText) {
  note("# Plan\r\nintro\r\n## Next\r\n- [ ] t\r\n");
  auto ctx = read(3);
  ASSERT_TRUE(ctx);
  // The lines are joined with "\n" and each keeps its own "\r", so the last line ends in "\r" with
  // no "\n" after it.
  EXPECT_EQ(ctx->text, "## Next\r\n- [ ] t\r");
}

TEST_F(IssueContextTest, WritingTheWindowBackUnchangedKeepsTheNote) {
  const std::string original = "# Plan\nintro\n## Next\n- [ ] t\nmore\n# Other\n";
  note(original);
  auto ctx = read(3);
  ASSERT_TRUE(ctx);
  auto rev = write(ctx->start, ctx->end, ctx->rev, ctx->text);
  ASSERT_TRUE(rev);
  EXPECT_EQ(text(), original);
  EXPECT_EQ(*rev, ctx->rev);
}

TEST_F(IssueContextTest, WritesTable) {
  struct Case {
    const char* name;
    std::string text;
    std::uint64_t start;
    std::uint64_t end;
    std::string content;
    std::string expected;
  };
  // Content "x\n" is cut into "x" and an empty line, hence the extra blank line. Appending uses
  // start = end = 2, the number of lines in "a\nb\n", and the note's final newline stays last.
  const std::vector<Case> cases{
      {"replace a range", "a\nb\nc\nd\n", 1, 3, "x", "a\nx\nd\n"},
      {"content with final newline adds an empty line", "a\nb\n", 0, 1, "x\n", "x\n\nb\n"},
      {"empty content gives one empty line", "a\nb\nc", 1, 2, "", "a\n\nc"},
      {"insert before a line", "a\nb\n", 1, 1, "new", "a\nnew\nb\n"},
      {"append at the end", "a\nb\n", 2, 2, "c\nd", "a\nb\nc\nd\n"},
  };
  for (const Case& c : cases) {
    note(c.text);
    auto rev = write(c.start, c.end, std::nullopt, c.content);
    ASSERT_TRUE(rev) << c.name;
    EXPECT_EQ(text(), c.expected) << c.name;
    EXPECT_EQ(*rev, vault_store::note_rev(c.expected)) << c.name;
  }
}

TEST_F(IssueContextTest, RefusedWritesLeaveTheNote) {
  note("a\nb\nc\n");
  const std::string stale = vault_store::note_rev("a\nb\nc\n");
  note("agent text\n");  // changed after the rev was read

  // The range 0 to 1 is valid for the new text too, so only the rev can cause this refusal.
  auto conflict = write(0, 1, stale, "mine");
  ASSERT_FALSE(conflict);
  EXPECT_EQ(conflict.error().kind(), AppError::Kind::Conflict);
  EXPECT_EQ(text(), "agent text\n");

  auto backwards = write(4, 2, std::nullopt, "x");
  ASSERT_FALSE(backwards);
  EXPECT_EQ(backwards.error(), AppError::invalid_input("the range is outside the note"));
  // The note now has one line, so an end of 2 is too far. The blank rev skips the comparison,
  // which lets the range error show.
  auto past = write(0, 2, "  ", "x");
  EXPECT_EQ(past.error(), AppError::invalid_input("the range is outside the note"));
  EXPECT_EQ(text(), "agent text\n");

  auto missing = read_issue_context(dir_.path(), "missing.md", 0);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), AppError::Kind::NotFound);
}

}  // namespace
}  // namespace tamsel
