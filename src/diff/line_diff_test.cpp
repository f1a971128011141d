#include "diff/line_diff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/text.h"
#include "test_util.h"

namespace tamsel {
namespace {

// "l1\nl2\n...\nl{n}" with the given 1-based lines replaced by "X{k}"; no final line break.
std::string numbered(std::size_t n, std::vector<std::size_t> changed = {}) {
  std::string out;
  for (std::size_t k = 1; k <= n; ++k) {
    if (k != 1) out += '\n';
    const bool is_changed = std::ranges::find(changed, k) != changed.end();
    out += (is_changed ? "X" : "l") + std::to_string(k);
  }
  return out;
}

std::string lines_of(const std::string& prefix, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t k = from; k < to; ++k) out += prefix + std::to_string(k) + "\n";
  return out;
}

std::size_t count_of(const std::string& text, std::string_view what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

TEST(LineDiff, SmallTexts) {
  struct Case {
    const char* name;
    std::string old_text;
    std::string new_text;
    std::string diff;
  };
  const std::vector<Case> cases{
      {"equal texts", "a\nb\n", "a\nb\n", ""},
      {"equal empty texts", "", "", ""},
      {"one line replaced", "a", "b", "@@ -1,1 +1,1 @@\n-a\n+b\n"},
      {"final empty line is context", "a\n", "b\n", "@@ -1,2 +1,2 @@\n-a\n+b\n \n"},
      {"line added", "x", "x\ny", "@@ -1,1 +1,2 @@\n x\n+y\n"},
      {"empty old text", "", "a", "@@ -1,1 +1,1 @@\n-\n+a\n"},
      {"CRLF kept on printed lines", "a\r\nb\r\n", "a\r\nc\r\n", "@@ -1,3 +1,3 @@\n a\r\n-b\r\n+c\r\n \n"},
      {"line 5 of ten changed", numbered(10), numbered(10, {5}), "@@ -3,5 +3,5 @@\n l3\n l4\n-l5\n+X5\n l6\n l7\n"},
      {"line removed at the start", "a\nb\nc\nd", "b\nc\nd", "@@ -1,3 +1,2 @@\n-a\n b\n c\n"},
      {"deletions before insertions on a tie", "a\nx\nb", "a\ny\nb", "@@ -1,3 +1,3 @@\n a\n-x\n+y\n b\n"},
      {"moved line: the table keeps the longer run", "a\nb\nc", "b\nc\na",
       "@@ -1,3 +1,3 @@\n-a\n b\n c\n+a\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(unified_diff(c.old_text, c.new_text), c.diff) << c.name;
  }
}

TEST(LineDiff, NearbyChangesShareAHunk) {
  // Four equal lines between two changes: their context overlaps into one hunk.
  const std::string one = unified_diff(numbered(10), numbered(10, {1, 6}));
  EXPECT_EQ(one, "@@ -1,8 +1,8 @@\n-l1\n+X1\n l2\n l3\n l4\n l5\n-l6\n+X6\n l7\n l8\n");
  // Five equal lines between: two hunks, the middle line in neither.
  const std::string two = unified_diff(numbered(10), numbered(10, {1, 7}));
  EXPECT_EQ(two, "@@ -1,3 +1,3 @@\n-l1\n+X1\n l2\n l3\n@@ -5,5 +5,5 @@\n l5\n l6\n-l7\n+X7\n l8\n l9\n");
}

TEST(LineDiff, HunkStartsCountTheLinesBefore) {
  // An insertion after line 6 and a deletion of line 14: the second header's new start
  // counts the inserted line.
  const std::string diff = unified_diff(numbered(20), "l1\nl2\nl3\nl4\nl5\nl6\nNEW\nl7\nl8\nl9\nl10\nl11\nl12\n"
                                                      "l13\nl15\nl16\nl17\nl18\nl19\nl20");
  EXPECT_EQ(diff, "@@ -5,4 +5,5 @@\n l5\n l6\n+NEW\n l7\n l8\n@@ -12,5 +13,4 @@\n l12\n l13\n-l14\n l15\n l16\n");
}

TEST(LineDiff, LargeMiddlesFallBackToOneBlock) {
  // Middles of 2,001 by 2,000 lines that share 1,998 lines: past the limit, so no table is
  // built and the shared lines are not found.
  const std::string context_before = "p1\np2\np3\n";
  const std::string context_after = "s1\ns2\ns3";
  const std::string old_text = context_before + "a\n" + lines_of("c", 1, 2000) + "b\n" + context_after;
  const std::string new_text = context_before + "d\n" + lines_of("c", 1, 1999) + "e\n" + context_after;
  const std::string diff = unified_diff(old_text, new_text);
  EXPECT_EQ(count_of(diff, "@@"), 2u);  // one header
  EXPECT_EQ(diff.rfind("@@ -2,2005 +2,2004 @@\n p2\n p3\n-a\n-c1\n", 0), 0u);
  EXPECT_EQ(count_of(diff, "\n-"), 2001u);
  EXPECT_EQ(count_of(diff, "\n+"), 2000u);
  EXPECT_LT(diff.rfind("\n-"), diff.find("\n+"));  // every deletion first
  EXPECT_TRUE(diff.ends_with("+e\n s1\n s2\n"));

  // 2,000 by 2,000 is still compared line by line: the shared lines are context.
  const std::string old_small = context_before + "a\n" + lines_of("c", 1, 1999) + "b\n" + context_after;
  const std::string small = unified_diff(old_small, new_text);
  EXPECT_EQ(count_of(small, "\n-"), 2u);
  EXPECT_EQ(count_of(small, "\n+"), 2u);
  EXPECT_EQ(count_of(small, "@@"), 4u);
}

TEST(LineDiff, ContextMarksReachTwoOperations) {
  using enum DiffOp;
  const std::vector<DiffLine> script{{Equal, "a"}, {Equal, "b"}, {Equal, "c"}, {Delete, "d"}, {Equal, "e"},
                                     {Equal, "f"}, {Equal, "g"}, {Insert, "h"}};
  EXPECT_EQ(context_marks(script), (std::vector<bool>{false, true, true, true, true, true, true, true}));
  EXPECT_TRUE(context_marks(std::vector<DiffLine>{}).empty());
}

// Deterministic xorshift so that every run sees the same texts.
class Lines : public test::XorShift {
 public:
  using XorShift::XorShift;
  // A text of up to 12 lines from a small alphabet, so lines repeat and the common
  // subsequence is often ambiguous.
  std::string text() {
    std::string out;
    const std::uint64_t n = next() % 13;
    for (std::uint64_t k = 0; k < n; ++k) {
      if (k != 0) out += '\n';
      out += static_cast<char>('a' + next() % 4);
    }
    if (next() % 3 == 0) out += '\n';
    return out;
  }

};

// Brute-force length of the longest common subsequence, for checking that the script is a
// shortest one.
std::size_t lcs_length(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1, 0));
  for (std::size_t i = a.size(); i-- > 0;) {
    for (std::size_t j = b.size(); j-- > 0;) {
      d[i][j] = a[i] == b[j] ? d[i + 1][j + 1] + 1 : std::max(d[i + 1][j], d[i][j + 1]);
    }
  }
  return d[0][0];
}

TEST(LineDiff, ScriptRebuildsBothTextsWithFewestChanges) {
  Lines gen(0x9e3779b97f4a7c15ULL);
  for (int round = 0; round < 500; ++round) {
    const std::string old_text = gen.text();
    const std::string new_text = gen.text();
    const std::vector<DiffLine> script = edit_script(old_text, new_text);
    std::vector<std::string_view> old_lines;
    std::vector<std::string_view> new_lines;
    std::size_t equal = 0;
    for (const DiffLine& op : script) {
      if (op.op != DiffOp::Insert) old_lines.push_back(op.text);
      if (op.op != DiffOp::Delete) new_lines.push_back(op.text);
      if (op.op == DiffOp::Equal) ++equal;
    }
    ASSERT_EQ(old_lines, text::split_at_newlines(old_text)) << old_text << " -> " << new_text;
    ASSERT_EQ(new_lines, text::split_at_newlines(new_text)) << old_text << " -> " << new_text;
    ASSERT_EQ(equal, lcs_length(text::split_at_newlines(old_text), text::split_at_newlines(new_text))) << old_text << " -> " << new_text;
  }
}

}  // namespace
}  // namespace tamsel
