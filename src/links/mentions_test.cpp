/*
 * Checks how a note title is found in plain text, which lines of a note are searched, and how a
 * found mention becomes a Markdown link. The tests climb in scope: tables of single lines, then
 * whole texts, then notes written into a temporary vault and read back through the listing and
 * linking calls. Ranges are half-open byte offsets and line numbers start at 0. The last test
 * compares the vault-wide listing with a plain loop over the same notes.
 */
#include "links/mentions.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/orderings.h"
#include "test_util.h"
#include "vault_store/note_scan.h"
#include "vault_store/notes.h"

namespace tamsel {
namespace {

using Range = std::optional<ByteRange>;

TEST(MentionsFind, WholeWordsOutsideLinksCodeAndAddresses) {
  const struct {
    std::string_view title;
    std::string_view line;
    // Counted in bytes, not characters: KELVIN SIGN takes three, so "Kate" matches bytes 0 to 6
    // there.
    Range found;
  } cases[] = {
      {"Plan", "Plan the launch", ByteRange{0, 4}},
      {"Plan", "see plan.", ByteRange{4, 8}},
      {"Plan", "PLAN", ByteRange{0, 4}},
      {"Plan", "Planning", std::nullopt},
      {"Plan", "my_plan", std::nullopt},
      {"Plan", "2plan", std::nullopt},
      {"Plan", "\u00e9plan\u00e9", ByteRange{2, 6}},  // only ASCII letters touch a title
      {"Plan", "[[Plan]]", std::nullopt},
      {"Plan", "[[the Plan|x]] after", std::nullopt},
      {"Plan", "[the plan](x.md)", std::nullopt},
      {"Plan", "![a [plan] b](x (y) z)", std::nullopt},
      {"Plan", "`plan`", std::nullopt},
      {"Plan", "``a ` plan``", std::nullopt},
      {"Plan", "https://example.com/plan", std::nullopt},
      {"Plan", "xhttp://a/plan", std::nullopt},
      {"Plan", "http://a\u00a0plan", ByteRange{10, 14}},  // an address ends at any white space
      {"Plan", "Plan [[Plan]]", ByteRange{0, 4}},
      {"Plan", "[[Plan]] then plan", ByteRange{14, 18}},
      {"Plan", "[[open plan", ByteRange{7, 11}},
      {"Plan", "[x] plan", ByteRange{4, 8}},
      {"Plan", "[x](open plan", ByteRange{9, 13}},
      {"Plan", "` plan", ByteRange{2, 6}},
      {"Plan", "``` `plan` ```", std::nullopt},
      {"Plan", "`` plan ` ``", std::nullopt},
      {"Plan", "`x`` plan `", std::nullopt},  // `x`` ... the lone backticks close each other
      {"Plan", "planplan plan", ByteRange{9, 13}},
      {"Plan+", "see Plan+2", ByteRange{4, 9}},
      {"-aab-", "-aa-aab-", ByteRange{3, 8}},
      {"Kate", "\u212Aate", ByteRange{0, 6}},                // KELVIN SIGN lower-cases to k
      {"\u03a3\u0391", "x \u03c3\u03b1", ByteRange{2, 6}},  // Greek capitals and small letters
      {"\u0130x", "\u0130x", ByteRange{0, 3}},
      {"\u0130x", "i\u0307x", std::nullopt},
      {"", "anything", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(find_mention(c.line, c.title), c.found) << c.title << " in " << c.line;
}

// Growth with the line's length: bench/long_lines_bench.cpp.
TEST(MentionsFind, LongLinesOfOpeningsCodeAndNearMatches) {
  const std::size_t size = 100'000;
  // No "]]" follows, so the openings hide nothing. The brackets fill bytes 0 to 99,999, the space
  // is byte 100,000 and the mention starts one later.
  EXPECT_EQ(find_mention(std::string(size, '[') + " plan", "Plan"), (ByteRange{size + 1, size + 5}));
  std::string runs;
  // The runs grow from 1 to 446 backticks before the size is reached. Later runs are longer than
  // any tail of an earlier one, so nothing closes and the final word stays outside code.
  for (std::size_t n = 1; runs.size() < size; ++n) runs += std::string(n % 3000, '`') + " ";
  EXPECT_TRUE(find_mention(runs + "plan", "Plan").has_value());
  std::string links;
  while (links.size() < size) links += "[[plan]][a](";
  // The wiki links hide their own "plan", while each "(" stays open and makes no link, so only the
  // last word counts.
  EXPECT_TRUE(find_mention(links + " plan", "Plan").has_value());
  std::string touching;
  while (touching.size() < size) touching += "plan_";
  // The underscore after each "plan" is a word byte, so all candidates fail the end bound.
  EXPECT_FALSE(find_mention(touching, "Plan").has_value());
  // From the 40th character on, each further "a" completes another match, because the fallback
  // keeps 39 characters. The first match has an "a" after it and the later ones have an "a" before
  // them, so none is a whole word.
  EXPECT_FALSE(find_mention(std::string(size, 'a'), std::string(40, 'a')).has_value());
}

TEST(MentionsFilter, SkipsFrontMatterAndFences) {
  const struct {
    std::string_view text;
    std::vector<std::uint64_t> lines;
  } cases[] = {
      {"---\ntags: plan\n---\nplan\n```\nplan\n```\nsee [[Plan]] and plan\n", {3, 7}},
      {"---\nplan\nplan", {}},                       // front matter that never ends
      {"---  \r\nplan\r\n...\r\nplan\r\r\n", {3}},
      {"plan\n~~~\nplan\n```\nplan", {0, 4}},        // any fence closes any fence
      {"  ```\nplan\n  ```\n\nplan\n", {4}},
      {"x\n---\nplan\n---\n", {2}},                  // front matter only from the first line
  };
  for (const auto& c : cases) {
    MentionFinder finder("Plan");
    std::vector<std::uint64_t> lines;
    // The limit of 10 is above what any case yields, so no expected line is cut off.
    for (const MentionLine& line : mention_line_filter(c.text, finder, 10).lines) lines.push_back(line.line);
    EXPECT_EQ(lines, c.lines) << c.text;
  }
}

// GoogleTest builds a new fixture for each test, so notes written by one test are not part of
// another's listing.
class MentionsVault : public ::testing::Test {
 protected:
  void note(const std::string& rel, std::string_view text) { test::write_file(dir.path() / "notes" / rel, text); }
  // Dereferences the result unchecked, so call it only for a note that exists.
  std::string read(const std::string& rel) { return *vault_store::vault_read_note(dir.path(), rel); }
  // A failed listing marks the test as failed and gives an empty list, since a fatal assertion
  // cannot be used in a function that returns a value.
  std::vector<UnlinkedMention> mentions(std::string_view rel) {
    Result<std::vector<UnlinkedMention>> found = find_unlinked_mentions(dir.path(), rel);
    EXPECT_TRUE(found.has_value());
    return found ? *found : std::vector<UnlinkedMention>{};
  }
  // The target is fixed, so the word looked for is "Plan" whatever the href says. Only the
  // target's name is used, and its note need not exist.
  Result<void> link(const std::string& rel, std::uint64_t line, std::string_view text, std::string_view href) {
    return convert_mention_to_link(dir.path(), rel, line, text, "Projects/Plan.md", href, clock);
  }
  test::TempDir dir;
  platform::FixedClock clock{1'700'000'000'000};
};

TEST_F(MentionsVault, ListsOtherNotesByTitle) {
  note("Projects/Plan.md", "Plan mentions itself\n");
  note("Projects/PLAN.md", "plan, the same key\n");
  note("b/Seven.md", "plan 1\nplan 2\n\n- plan 3\nplan 4\n# plan 5\nplan 6\nplan 7");
  note("a/alpha.md", "---\ntitle: plan\n---\n> see the plan\r\n");
  note("None.md", "[[Plan]] and `plan` only\n");
  // The byte 0xFF is never valid UTF-8, so this note is left out despite its readable "plan".
  note("Bad.md", "plan \xff");
  EXPECT_EQ(mentions("Projects/Plan.md"),
            (std::vector<UnlinkedMention>{
                {"a/alpha.md", "alpha", {{3, "see the plan"}}, 1},
                {"b/Seven.md", "Seven", {{0, "plan 1"}, {1, "plan 2"}, {3, "plan 3"}, {4, "plan 4"}, {5, "plan 5"}}, 7},
            }));
  // A title of one character has no mentions.
  note("X.md", "");
  // Would match as a whole word if the one-character title were searched for.
  note("Xs.md", "x X x");
  EXPECT_TRUE(mentions("X.md").empty());
}

TEST_F(MentionsVault, LinkingRewritesTheOneLine) {
  note("Links.md", "l0\nl1\nl2\nsee plan today, plan\n");
  ASSERT_TRUE(link("Links.md", 3, "see plan today, plan", "Projects/Plan.md"));
  EXPECT_EQ(read("Links.md"), "l0\nl1\nl2\nsee [plan](Projects/Plan.md) today, plan\n");

  note("Crlf.md", "a\r\n> see plan\r\nb\r\n");
  // The snippet lacks the quote mark and the '\r', yet both survive, because the edit works on the
  // line as stored.
  ASSERT_TRUE(link("Crlf.md", 1, "see plan", "Projects/Plan%20x.md"));
  EXPECT_EQ(read("Crlf.md"), "a\r\n> see [plan](Projects/Plan%20x.md)\r\nb\r\n");
}

TEST_F(MentionsVault, LinkingRefusesChangedLinesAndBadTargets) {
  const std::string text = "---\nplan\n---\nplan here\n```\nplan\n```\n";
  note("N.md", text);
  const struct {
    std::uint64_t line;
    std::string_view snippet;
    std::string_view href;
    std::string message;
  } cases[] = {
      {3, "plan edited", "P.md", "invalid input: the mention has changed since it was listed"},
      {1, "plan", "P.md", "invalid input: the mention has changed since it was listed"},  // front matter
      {5, "plan", "P.md", "invalid input: the mention has changed since it was listed"},  // code
      {4, "```", "P.md", "invalid input: the mention has changed since it was listed"},   // the fence
      {99, "plan", "P.md", "invalid input: the mention has changed since it was listed"},
      {3, "plan here", "", "invalid input: invalid link target"},
      {3, "plan here", "   ", "invalid input: invalid link target"},
      {3, "plan here", "a\nb", "invalid input: invalid link target"},
      {3, "plan here", "a\rb", "invalid input: invalid link target"},
  };
  for (const auto& c : cases) {
    const Result<void> linked = link("N.md", c.line, c.snippet, c.href);
    ASSERT_FALSE(linked) << c.line << " " << c.href;
    EXPECT_EQ(linked.error().message(), c.message) << c.line << " " << c.href;
  }
  // A line whose snippet is unchanged but whose mention is gone.
  note("Gone.md", "[[Plan]]\n");
  EXPECT_EQ(link("Gone.md", 0, "[[Plan]]", "P.md").error().message(),
            "invalid input: the mention has changed since it was listed");
  EXPECT_EQ(read("N.md"), text);
  // The href is valid, so the call gets as far as opening the note and the error kind is that of
  // the missing file.
  EXPECT_EQ(link("Missing.md", 0, "plan", "P.md").error().kind(), AppError::Kind::NotFound);
}

TEST_F(MentionsVault, ManyNotesGiveWhatReadingOneByOneGives) {
  for (int i = 0; i < 130; ++i) {
    std::string text;
    // Odd lines mention the title and even ones only link to it. Notes with i % 8 of 0 or 1
    // therefore have no mention, which leaves 96 of the 130.
    for (int l = 0; l < i % 8; ++l) text += (l % 2 ? "the hub " : "[[Hub]] ") + std::to_string(l) + "\n";
    note("d" + std::to_string(i % 4) + "/" + (i % 3 ? "n" : "N") + std::to_string(i % 25) + "-" + std::to_string(i) + ".md",
         text);
  }
  std::vector<UnlinkedMention> expected;
  for (const vault_store::NoteFile& file : vault_store::list_notes(dir.path())) {
    MentionFinder finder("Hub");
    // The limit equals the listing's own. A note here has at most three mentioning lines (1, 3 and
    // 5 when i % 8 is 7), so nothing is cut.
    MentionLines found = mention_line_filter(read(file.rel), finder, 5);
    if (found.count > 0) {
      expected.push_back({file.rel, std::string(note_link_name(file.rel)), std::move(found.lines), found.count});
    }
  }
  records::stable_sort_ci(expected, [](const UnlinkedMention& m) { return m.title; });
  // With a single thread the comparison would say nothing about scanning in parallel.
  ASSERT_GT(vault_store::scan_threads(130), 1u);
  ASSERT_GT(expected.size(), 50u);
  // Repeated because thread timing can differ between runs while the order must not. No Hub.md is
  // written: the title comes from the path.
  for (int run = 0; run < 3; ++run) EXPECT_EQ(mentions("Hub.md"), expected);
}

}  // namespace
}  // namespace tamsel
