/*
 * Runs the vault search on notes written into a temporary folder and compares notes, lines, marked
 * parts and totals with values worked out by hand. Tables for folding, terms and line markers come
 * first, since the search tests build on them. The fixture then writes notes, runs a query under a
 * fixed clock and hands back the result, so within a test the files must exist before the search.
 * The last test has no fixed answers: it rebuilds the expected result from single-folder walks and
 * demands equality with the whole-vault search.
 */
#include "search/vault_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/orderings.h"
#include "test_util.h"
#include "vault_store/note_scan.h"

namespace tamsel {
namespace {

namespace fs = std::filesystem;

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// A line's parts as one text, hits in braces: "see {plan} now".
std::string shown(const VaultSearchLine& line) {
  std::string out;
  // Neighbouring hits that were not merged would read "{ab}{ab}" instead of "{abab}", so the text
  // also shows where one part ends and the next begins.
  for (const LinePart& part : line.parts) out += part.hit ? "{" + part.text + "}" : part.text;
  return out;
}

TEST(VaultSearchFold, OneCharacterForOne) {
  // Six characters go in and six come out, although the byte lengths differ; positions in the
  // folded text can therefore be used in the original line.
  EXPECT_EQ(fold_chars("AbΣ\u0130\u212AÄ"), U"abσ\u0130kä");
  EXPECT_EQ(fold_text("ΟΔΟΣ Straße \u0130"), "οδοσ straße \u0130");  // no final sigma, U+0130 kept
  EXPECT_EQ(fold_text("日本語"), "日本語");
  EXPECT_EQ(fold_chars(""), U"");
}

TEST(VaultSearchTerms, WordsPhrasesFoldedWithoutRepeats) {
  // Terms are compared after folding, so three spellings of "plan" leave one. A phrase loses its
  // outer spaces, and one with nothing in it gives no term.
  const struct {
    std::string_view text;
    std::vector<std::string> terms;
  } cases[] = {
      {"Plan plan PLAN", {"plan"}},
      {"plan budget \"Next Step\"", {"plan", "budget", "next step"}},
      {"\"  spaced  \" \"\"", {"spaced"}},
      {"ΟΔΟΣ", {"οδοσ"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(vault_search_terms(c.text), c.terms) << c.text;
}

TEST(VaultSearchMarkers, StripAndReveal) {
  // Leading markers are removed again and again until none is left: "  > - [x] done  " loses the
  // quote mark, the bullet and the task box. A number of any length counts as a list marker, but
  // "x1." and a lone "." do not. "#tag" stays because no space follows the sign.
  const struct {
    std::string_view line;
    std::string_view stripped;
    std::string_view reveal;
  } cases[] = {
      {"- [ ] Read [the guide](guide.md) **now**", "Read [the guide](guide.md) **now**", "Read the guide now"},
      {"12. ## Title", "Title", "Title"},
      {"2024. text", "text", "text"},
      {"x1. text", "x1. text", "x1. text"},
      {". text", ". text", ". text"},
      {"  > - [x] done  ", "done", "done"},
      {"- - * nested", "nested", "nested"},
      {"### Heading #tag", "Heading #tag", "Heading #tag"},
      {"* [ ] ~~old~~ `code`", "~~old~~ `code`", "old code"},
      {"![alt](a.png) after", "![alt](a.png) after", "after"},
      {"[*bold* link](x) [a]()", "[*bold* link](x) [a]()", "bold link a"},
      {"[no link] (x) [a](b", "[no link] (x) [a](b", "[no link] (x) [a](b"},
      {"[a]( x", "[a]( x", "[a]( x"},
      {"[a](", "[a](", "[a]("},
      {"! [a](b) ![c]", "! [a](b) ![c]", "! a ![c]"},
      {"[[wiki]]", "[[wiki]]", "[[wiki]]"},
  };
  // Both functions run on the same line, as the revealed text is the stripped one with inline
  // markup taken out too. A link gives its label when "](" and a closing ")" are there, so "[a](b"
  // stays as it is, and an image is dropped with its alternative text.
  for (const auto& c : cases) {
    EXPECT_EQ(strip_line_markers(c.line), c.stripped) << c.line;
    EXPECT_EQ(reveal_text(c.line), c.reveal) << c.line;
  }
}

// GoogleTest builds a new fixture for each test, so each one starts with an empty temporary folder
// and the same clock.
class VaultSearchTest : public ::testing::Test {
 protected:
  // rel is counted from the "notes" folder, the same form in which a result names its notes, so
  // tests can compare the strings directly.
  void note(const std::string& rel, std::string_view text) const { test::write_file(dir.path() / "notes" / rel, text); }
  const fs::path& root() const { return dir.path(); }

  VaultSearchResult search(std::string_view query, std::optional<std::string_view> folder = std::nullopt,
                           std::optional<std::string_view> tag = std::nullopt) const {
    Result<VaultSearchResult> result = run_vault_search(root(), query, folder, tag, clock);
    // A fatal assertion cannot be used in a function that returns a value, so a failed search is
    // recorded here and the test goes on with an empty result. The error is read only when the
    // check fails.
    EXPECT_TRUE(result) << result.error().message();
    return result ? *result : VaultSearchResult{};
  }

  // Keeps the order of the result, so a comparison with a list checks the ranking as well.
  static std::vector<std::string> rels(const VaultSearchResult& result) {
    std::vector<std::string> out;
    for (const VaultSearchNote& n : result.notes) out.push_back(n.rel);
    return out;
  }

  // The one note of a search that must find exactly one.
  VaultSearchNote only(std::string_view query) const {
    const VaultSearchResult result = search(query);
    // A wrong count is a recorded failure, not an abort; with no note at all an empty one is
    // returned, so that notes[0] is not read.
    EXPECT_EQ(result.notes.size(), 1u) << query;
    return result.notes.empty() ? VaultSearchNote{} : result.notes[0];
  }

  void set_mtime(const std::string& rel, std::int64_t ms) const {
    // last_write_time expects the clock of the file system, whose epoch may differ from the Unix
    // one, hence the conversion from system time.
    const std::chrono::sys_time<std::chrono::milliseconds> at{std::chrono::milliseconds(ms)};
    fs::last_write_time(dir.path() / "notes" / rel, std::chrono::file_clock::from_sys(at));
  }

  test::TempDir dir;
  // The present for the $updated filters, in milliseconds; together with set_mtime it makes the
  // age of a file exact.
  platform::FixedClock clock{1'700'000'000'000};
};

TEST_F(VaultSearchTest, EmptyQueryFindsNothingWithoutReadingTheVault) {
  const VaultSearchResult expected{};
  // The path does not exist, so success shows that the vault was not needed. An empty phrase gives
  // no term, and a tag of "#" alone does not count as a filter.
  Result<VaultSearchResult> result = run_vault_search("/no/such/vault", "  \"\" ", std::nullopt, "#", clock);
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, expected);
  EXPECT_EQ(vault_search_result_to_json(*result), R"({"notes":[],"totalLines":0,"totalNotes":0})");
  // A folder of just a slash names the whole vault and does not turn an empty query into a
  // listing.
  EXPECT_EQ(search("", "/"), expected);
}

TEST_F(VaultSearchTest, AFolderAloneListsItsNotesByTitle) {
  note("Work/b.md", "plan");
  note("Work/Deep/A.md", "x");
  note("Work/.hidden/C.md", "x");
  note("Home/D.md", "x");
  // Slashes around the folder name are ignored. Subfolders are included, but the one that begins
  // with a dot is not.
  const VaultSearchResult result = search("", "/Work/");
  EXPECT_EQ(rels(result), (std::vector<std::string>{"Work/Deep/A.md", "Work/b.md"}));
  EXPECT_EQ(result.totalNotes, 2u);
  EXPECT_EQ(result.totalLines, 0u);
  for (const VaultSearchNote& n : result.notes) EXPECT_TRUE(n.lines.empty());
  EXPECT_EQ(search("", "Missing").totalNotes, 0u);  // a folder that does not exist finds nothing
}

TEST_F(VaultSearchTest, FolderOutsideTheVaultIsRefused) {
  // The second path goes down one level and up two, so looking at its first part alone would miss
  // that it leaves the vault. The message repeats the folder as it was given.
  for (const std::string_view folder : {"../outside", "a/../../b"}) {
    Result<VaultSearchResult> result = run_vault_search(root(), "plan", folder, std::nullopt, clock);
    ASSERT_FALSE(result) << folder;
    EXPECT_EQ(result.error().kind(), AppError::Kind::InvalidPath);
    EXPECT_EQ(result.error().message(), "invalid path: " + std::string(folder));
  }
}

TEST_F(VaultSearchTest, TagFilter) {
  note("a.md", "plan #Work");
  note("b.md", "---\ntags: [work]\n---\nplan");
  note("c.md", "plan #home");
  note("d.md", "#work only");
  // a.md has the tag in its text and b.md in its front matter; c.md has another tag and d.md lacks
  // the word. Case and the number of leading "#" signs make no difference.
  EXPECT_EQ(rels(search("plan", std::nullopt, "#Work")).size(), 2u);
  EXPECT_EQ(search("plan", std::nullopt, "##WORK").totalNotes, 2u);
  // Without a term the tag alone selects, so d.md joins a.md and b.md.
  EXPECT_EQ(search("", std::nullopt, "work").totalNotes, 3u);
  EXPECT_EQ(search("plan", std::nullopt, "").totalNotes, 3u);  // empty: no tag filter
}

TEST_F(VaultSearchTest, FrontMatterAndTitleMatches) {
  note("Front.md", "---\ntitle: budget\n---\nnothing here\n");
  note("Budget.md", "no term in the text");
  note("Many.md", "budget\nbudget\nbudget\n");
  note("Open front.md", "---\nbudget\nno closing line");
  const VaultSearchResult result = search("budget");
  // A match in the title ranks first even with no line to show; the others follow by their number
  // of matching lines: 3, 1 and 0.
  ASSERT_EQ(rels(result), (std::vector<std::string>{"Budget.md", "Many.md", "Open front.md", "Front.md"}));
  EXPECT_TRUE(result.notes[0].titleMatch);
  EXPECT_TRUE(result.notes[0].lines.empty());
  EXPECT_EQ(result.notes[1].lines.size(), 3u);
  // Without a closing line there is no front matter: its line 1 matches.
  ASSERT_EQ(result.notes[2].lines.size(), 1u);
  EXPECT_EQ(result.notes[2].lines[0].line, 1u);
  // Found in the front matter alone: kept, without lines.
  EXPECT_TRUE(result.notes[3].lines.empty());
  // 0 + 3 + 1 + 0: the match in the front matter makes a note count but adds no line.
  EXPECT_EQ(result.totalLines, 4u);
  EXPECT_EQ(result.totalNotes, 4u);
}

TEST_F(VaultSearchTest, EveryTermMustOccurInTitleOrText) {
  note("Plan.md", "the budget");
  note("Other.md", "plan only");
  note("Both.md", "plan\nand budget");
  const VaultSearchResult result = search("plan budget");
  // Plan.md has one term in its title and the other in its text, which is enough. It stands ahead
  // of Both.md although it has one matching line against two. Other.md lacks "budget".
  EXPECT_EQ(rels(result), (std::vector<std::string>{"Plan.md", "Both.md"}));
  EXPECT_EQ(result.notes[0].lines.size(), 1u);
  EXPECT_EQ(shown(result.notes[0].lines[0]), "the {budget}");
  EXPECT_EQ(result.notes[1].lines.size(), 2u);
}

TEST_F(VaultSearchTest, ThirtyLinesShownAllCounted) {
  std::string text;
  for (int i = 0; i < 45; ++i) text += "plan line " + std::to_string(i) + "\nfiller\n";
  note("Long.md", text);
  note("Short.md", "plan\nplan\n");
  const VaultSearchResult result = search("PLAN");
  ASSERT_EQ(rels(result), (std::vector<std::string>{"Long.md", "Short.md"}));
  const VaultSearchNote& n = result.notes[0];
  ASSERT_EQ(n.lines.size(), 30u);
  EXPECT_EQ(n.more, 15u);
  EXPECT_EQ(n.lines[0].line, 0u);
  EXPECT_EQ(n.lines[29].line, 58u);
  EXPECT_EQ(shown(n.lines[29]), "{plan} line 29");
  EXPECT_EQ(n.lines[29].reveal, "plan line 29");
  EXPECT_EQ(result.totalLines, 47u);
}

TEST_F(VaultSearchTest, WindowsOfLongLines) {
  // 300 characters, the match at 100; white space before position 60.
  std::string line = repeat("a", 59) + " " + repeat("b", 40) + "plan" + repeat("c", 196);
  note("Space.md", line);
  VaultSearchNote n = only("plan");
  ASSERT_EQ(n.lines.size(), 1u);
  // The white space at 59 lets the window begin at 60, and the shown characters add up to its full
  // width: 40 + 4 + 116 = 160. The ellipses come on top of that.
  EXPECT_EQ(shown(n.lines[0]), "\u2026" + repeat("b", 40) + "{plan}" + repeat("c", 116) + "\u2026");
  // No white space in reach: the window starts at 52.
  fs::remove(root() / "notes" / "Space.md");
  note("Solid.md", repeat("a", 100) + "plan" + repeat("c", 196));
  n = only("plan");
  // Without white space the window begins 48 characters before the match at 100, and 48 + 4 + 108
  // is 160 again.
  EXPECT_EQ(shown(n.lines[0]), "\u2026" + repeat("a", 48) + "{plan}" + repeat("c", 108) + "\u2026");
  // White space just before 64 wins over one before 52.
  fs::remove(root() / "notes" / "Solid.md");
  // The spaces stand at 51 and 63, so the window could begin at 52 or at 64. It takes 64, which
  // leaves 36 characters before the match and 120 after it.
  note("Two.md", repeat("a", 51) + " " + repeat("a", 11) + " " + repeat("a", 36) + "plan" + repeat("c", 196));
  n = only("plan");
  EXPECT_EQ(shown(n.lines[0]), "\u2026" + repeat("a", 36) + "{plan}" + repeat("c", 120) + "\u2026");
}

TEST_F(VaultSearchTest, WindowEdges) {
  // Exactly 160 characters: whole, without ellipses.
  note("A.md", repeat("x", 100) + "plan" + repeat("y", 56));
  EXPECT_EQ(shown(only("plan").lines[0]), repeat("x", 100) + "{plan}" + repeat("y", 56));
  // Each note is removed before the next is written, because only() expects a single match in the
  // vault.
  fs::remove(root() / "notes" / "A.md");
  // 161 characters, first match at 20: 0 to 160, ellipsis at the end only.
  note("B.md", repeat("x", 20) + "plan" + repeat("y", 137));
  EXPECT_EQ(shown(only("plan").lines[0]), repeat("x", 20) + "{plan}" + repeat("y", 136) + "\u2026");
  fs::remove(root() / "notes" / "B.md");
  // A first match near the start of a long line: reaching position 0 gives 0.
  note("C.md", repeat("x", 40) + "plan" + repeat("y", 200));
  // The match at 40 has fewer than 48 characters before it, so the window begins at 0 and has no
  // ellipsis in front.
  EXPECT_EQ(shown(only("plan").lines[0]), repeat("x", 40) + "{plan}" + repeat("y", 116) + "\u2026");
  fs::remove(root() / "notes" / "C.md");
  // A match cut by the window's end, and leading white space of the first piece dropped.
  note("D.md", "   lead plan " + repeat("z", 150) + " plan");
  // The three dropped spaces still count towards the 160 characters of the window. The run of z
  // begins at 13, so 147 of its 150 fit, and the second "plan" at 164 lies outside.
  EXPECT_EQ(shown(only("plan").lines[0]), "lead {plan} " + repeat("z", 147) + "\u2026");
  fs::remove(root() / "notes" / "D.md");
  // Windows line ends: "\r" is not shown and not counted.
  note("E.md", "one plan\r\ntwo\r\n");
  const VaultSearchNote e = only("plan");
  EXPECT_EQ(shown(e.lines[0]), "one {plan}");
  EXPECT_EQ(e.lines[0].reveal, "one plan");
}

TEST_F(VaultSearchTest, OverlappingAndRepeatedMatches) {
  note("A.md", "abc abab");
  const VaultSearchNote n = only("ab bc");
  ASSERT_EQ(n.lines.size(), 1u);
  // "ab" at 0 and "bc" at 1 overlap and become one range; "ab" at 4 and at 6 only touch and are
  // joined as well. With the space between them that makes three parts.
  EXPECT_EQ(shown(n.lines[0]), "{abc} {abab}");
  ASSERT_EQ(n.lines[0].parts.size(), 3u);
  // The phrase "c a" touches the "b" before it and overlaps the one after: one range.
  EXPECT_EQ(shown(only("\"c a\" b").lines[0]), "a{bc ab}a{b}");
  EXPECT_EQ(shown(only("aba").lines[0]), "abc {aba}b");  // "abab" holds one "aba"
}

TEST_F(VaultSearchTest, PhrasesAreOneTerm) {
  note("A.md", "the next step is here\nnext\nstep");
  note("B.md", "next, step");
  const VaultSearchResult result = search("\"Next Step\"");
  // A phrase has to stand within one line with its space as written: neither "next" and "step" on
  // two lines nor "next, step" matches.
  ASSERT_EQ(rels(result), std::vector<std::string>{"A.md"});
  ASSERT_EQ(result.notes[0].lines.size(), 1u);
  EXPECT_EQ(shown(result.notes[0].lines[0]), "the {next step} is here");
}

TEST_F(VaultSearchTest, TaskFilters) {
  note("Tasks.md",
       "---\n- [ ] in front matter\n---\n- [ ] open plan\n- [x] done plan\n- [/] doing\n- [-] canceled plan\ntext "
       "plan\n");
  note("None.md", "plan\n- not a task\n");
  VaultSearchResult result = search("$task:done");
  ASSERT_EQ(rels(result), std::vector<std::string>{"Tasks.md"});
  ASSERT_EQ(result.notes[0].lines.size(), 1u);
  EXPECT_EQ(result.notes[0].lines[0].line, 4u);
  // Without terms nothing is marked, so the whole line is one part. It keeps its list marker,
  // while the reveal text drops it.
  ASSERT_EQ(result.notes[0].lines[0].parts.size(), 1u);
  EXPECT_EQ(result.notes[0].lines[0].parts[0].text, "- [x] done plan");
  EXPECT_FALSE(result.notes[0].lines[0].parts[0].hit);
  EXPECT_EQ(result.notes[0].lines[0].reveal, "done plan");

  result = search("$task");
  ASSERT_EQ(result.notes.size(), 1u);
  std::vector<std::uint64_t> lines;
  for (const VaultSearchLine& line : result.notes[0].lines) lines.push_back(line.line);
  EXPECT_EQ(lines, (std::vector<std::uint64_t>{3, 5}));

  // With terms only the fitting task lines are looked at.
  result = search("plan $task");
  ASSERT_EQ(result.notes.size(), 1u);
  ASSERT_EQ(result.notes[0].lines.size(), 1u);
  EXPECT_EQ(shown(result.notes[0].lines[0]), "- [ ] open {plan}");
  EXPECT_EQ(result.totalLines, 1u);
  // A note whose fitting task lines lack the term is still found, without lines.
  result = search("doing $task:open");
  ASSERT_EQ(result.notes.size(), 1u);
  EXPECT_EQ(result.notes[0].lines.size(), 1u);
  EXPECT_EQ(search("canceled $task:open").notes[0].lines.size(), 0u);
}

TEST_F(VaultSearchTest, WordAndUpdatedFilters) {
  note("Short.md", "one two three");
  note("Long.md", repeat("word ", 50));
  EXPECT_EQ(rels(search("$words:<10")), std::vector<std::string>{"Short.md"});
  EXPECT_EQ(rels(search("$words:10..100")), std::vector<std::string>{"Long.md"});
  // A filter and a term must both hold; the range 3..3 accepts exactly three words.
  EXPECT_EQ(search("$words:3..3 three").totalNotes, 1u);

  const std::int64_t now = clock.now_ms();
  set_mtime("Short.md", now - 2LL * 86'400'000);
  set_mtime("Long.md", now - 40LL * 86'400'000);
  EXPECT_EQ(rels(search("$updated:7d")), std::vector<std::string>{"Short.md"});
  EXPECT_EQ(rels(search("$updated:>30d")), std::vector<std::string>{"Long.md"});
  // The notes are 2 and 40 days old, so neither was changed within one day.
  EXPECT_EQ(rels(search("$updated:1d")), std::vector<std::string>{});
  set_mtime("Long.md", now + 86'400'000);  // in the future: age 0
  EXPECT_EQ(search("$updated:1d").totalNotes, 1u);
  // Only Short.md is left: the note from the future has age 0, which is not older than a period of
  // 0.
  EXPECT_EQ(search("$updated:>0d").totalNotes, 1u);
}

TEST_F(VaultSearchTest, ScriptsAndFolding) {
  note("会议.md", "---\ntitle: x\n---\n今天的会议讨论了预算和" + repeat("计划", 100) + "预算\n");
  note("Greek.md", "Η ΟΔΟΣ και η οδος");
  note("Temp.md", "0 \u212A and \u0130stanbul");
  // CJK: positions and windows in characters.
  VaultSearchNote n = only("预算");
  ASSERT_EQ(n.lines.size(), 1u);
  EXPECT_EQ(n.lines[0].line, 3u);
  // The line has 213 characters. Eleven come before the repeated pair, so 149 more fill the
  // window: 74 pairs and one half. Counting bytes would cut it much earlier, as each of these
  // characters takes three.
  EXPECT_EQ(shown(n.lines[0]), "今天的会议讨论了{预算}和" + repeat("计划", 74) + "计\u2026");
  EXPECT_TRUE(only("会议").titleMatch);
  // Folding by character: Σ is σ wherever it stands.
  n = only("οδοσ");
  // The second word ends in a final sigma, which is lower case already and does not fold to the
  // ordinary one, so it stays unmarked.
  EXPECT_EQ(shown(n.lines[0]), "Η {ΟΔΟΣ} και η οδος");
  // KELVIN SIGN folds to k, changing its bytes but not its place; U+0130 stays itself.
  n = only("0 k");
  // "0" and "k" are two terms, and the space between them is not marked. The part shows the
  // original KELVIN SIGN, not the folded letter.
  EXPECT_EQ(shown(n.lines[0]), "{0} {\u212A} and \u0130stanbul");
  EXPECT_EQ(search("istanbul").totalNotes, 0u);
  EXPECT_EQ(shown(only("\u0130STANBUL").lines[0]), "0 \u212A and {\u0130stanbul}");
  // Cased letters beyond ASCII: the title alone, or the text, holds the term.
  note("Überall.md", "nothing");
  note("Text.md", "ÜBERALL und plan\nueberall");
  VaultSearchResult result = search("überall");
  ASSERT_EQ(rels(result), (std::vector<std::string>{"Überall.md", "Text.md"}));
  ASSERT_EQ(result.notes[1].lines.size(), 1u);
  EXPECT_EQ(shown(result.notes[1].lines[0]), "{ÜBERALL} und plan");
  // The title alone satisfies "überall", but Überall.md has "plan" nowhere, so it drops out.
  EXPECT_EQ(rels(search("überall plan")), std::vector<std::string>{"Text.md"});
  EXPECT_EQ(search("überallx").totalNotes, 0u);
}

TEST_F(VaultSearchTest, Notes201AndBeyondAreCountedNotReturned) {
  for (int i = 0; i < 230; ++i) {
    // Even numbers get two matching lines and odd ones a single line, which makes two groups of
    // 115 notes.
    note("n/" + std::to_string(1000 + i) + ".md", i % 2 == 0 ? "plan\nplan\n" : "plan\n");
  }
  const VaultSearchResult result = search("plan");
  // Both totals take in the 30 notes beyond the limit of 200.
  EXPECT_EQ(result.totalNotes, 230u);
  EXPECT_EQ(result.totalLines, 115u * 2 + 115u);
  ASSERT_EQ(result.notes.size(), 200u);
  // The 115 notes with two lines first, each group by title.
  EXPECT_EQ(result.notes[0].rel, "n/1000.md");
  EXPECT_EQ(result.notes[114].rel, "n/1228.md");
  EXPECT_EQ(result.notes[115].rel, "n/1001.md");
  // The first 115 places go to the even notes, so place 199 is the odd note with index 84: 1 + 2 *
  // 84 = 169.
  EXPECT_EQ(result.notes[199].rel, "n/1169.md");
}

// One note in each folder: searching a folder alone reads one note on one thread, so the
// whole-vault answer can be checked against the notes found one by one.
TEST(VaultSearchThreads, SameAnswersWithManyNotesAndWithFew) {
  const std::string_view queries[] = {"plan", "预算 k", "\"next step\"", "$task:done plan", ""};
  // Seven notes stay below the limit of 200 returned notes, while 230 can go beyond it.
  for (const std::size_t count : {std::size_t{7}, std::size_t{230}}) {
    test::TempDir dir;
    for (std::size_t i = 0; i < count; ++i) {
      // Every fifth note carries the tag "x" in its front matter, so the tag filter always has
      // something to select and something to reject.
      std::string text = i % 5 == 0 ? "---\ntags: [x]\n---\n" : "";
      // Notes get 0 to 36 lines, in a cycle of open task, done task and KELVIN SIGN text. A note
      // with none can be found by its title or its tag.
      for (std::size_t l = 0; l < i % 37; ++l) {
        text += (l + i) % 3 == 0   ? "- [ ] plan the next step\n"
                : (l + i) % 3 == 1 ? "- [x] budget 预算 plan\n"
                                   : "\u212A text\n";
      }
      const std::string title = (i % 4 == 0 ? "Plan " : i % 4 == 1 ? "budget " : "x ") + std::to_string(i % 13);
      test::write_file(dir.path() / "notes" / ("f" + std::to_string(i)) / (title + ".md"), text);
    }
    platform::FixedClock clock(1'700'000'000'000);
    for (const std::string_view query : queries) {
      for (const std::optional<std::string_view> tag :
           {std::optional<std::string_view>(), std::optional<std::string_view>("x")}) {
        Result<VaultSearchResult> result = run_vault_search(dir.path(), query, std::nullopt, tag, clock);
        ASSERT_TRUE(result);
        const VaultQuery parsed = parse_vault_query(query);
        const std::vector<std::string> terms = vault_search_terms(parsed.text);
        VaultSearchResult expected;
        std::vector<VaultSearchNote> all;
        // Each note has a folder of its own, so each walk adds what it finds there to the same
        // list.
        for (const vault_store::NoteFile& file : vault_store::list_notes(dir.path())) {
          const fs::path folder = file.path.parent_path();
          ASSERT_TRUE(vault_search_walk(dir.path(), folder, parsed, clock.now_ms(), tag.value_or(""), terms, all));
        }
        // The whole-vault search answers an empty query with nothing, so the notes gathered by the
        // walks are discarded to match. With the tag "x" the same query does list notes, and they
        // stay.
        if (terms.empty() && !tag && !parsed.task) all.clear();  // an empty query finds nothing
        // The walks give the notes in folder order, so ranking has to be done here. Lines that
        // were counted but not kept enter the comparison too, as the cut to 30 must not change a
        // note's place.
        std::ranges::stable_sort(all, [](const VaultSearchNote& a, const VaultSearchNote& b) {
          return records::vault_note_less(a.titleMatch, a.lines.size() + a.more, a.title, b.titleMatch,
                                          b.lines.size() + b.more, b.title);
        });
        // The totals are taken before the list is cut, since notes past the limit still count.
        for (const VaultSearchNote& n : all) expected.totalLines += n.lines.size() + n.more;
        expected.totalNotes = all.size();
        if (all.size() > kVaultSearchMaxNotes) all.resize(kVaultSearchMaxNotes);
        expected.notes = std::move(all);
        EXPECT_EQ(*result, expected) << query << " with " << count << " notes";
      }
    }
  }
}

}  // namespace
}  // namespace tamsel
