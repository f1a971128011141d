#include "links/backlinks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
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

using Strings = std::vector<std::string_view>;

TEST(LinksNaming, KeysNamesAndTheMdRule) {
  EXPECT_EQ(strip_md_suffix("Projects/Plan.MD"), "Projects/Plan");
  EXPECT_EQ(strip_md_suffix(".md"), "");
  EXPECT_EQ(strip_md_suffix("md"), "md");
  EXPECT_EQ(strip_md_suffix("Plan.md.md"), "Plan.md");
  EXPECT_EQ(strip_md_suffix("Plan.mdx"), "Plan.mdx");

  EXPECT_EQ(note_key_of("Projects/Plan.MD"), "projects/plan");
  // Lower-casing is of the whole text, after the ".md" rule: the sigma before ".md" ends
  // its word, and U+0130 grows to two code points.
  EXPECT_EQ(note_key_of("ΟΔΟΣ.md"), "οδος");
  EXPECT_EQ(note_key_of("\u0130deas/x.md"), "i\u0307deas/x");

  EXPECT_EQ(note_link_name("Projects/Alpha/Plan.md"), "Plan");
  EXPECT_EQ(note_link_name("Plan"), "Plan");
  EXPECT_EQ(name_key_of("Projects/Alpha/Plan.md"), "plan");
}

TEST(LinksWikiTarget, FindsTheTargetBeforeAliasAndClose) {
  EXPECT_EQ(wiki_link_target("[[Plan|the plan]]", 0), "Plan");
  EXPECT_EQ(wiki_link_target("![[Plan]]", 1), "Plan");
  EXPECT_EQ(wiki_link_target("[[ Plan#Goals ]] x", 0), " Plan#Goals ");
  EXPECT_EQ(wiki_link_target("[[]]", 0), "");
  EXPECT_EQ(wiki_link_target("[[Plan", 0), std::nullopt);
  EXPECT_EQ(wiki_link_target("[[Plan]", 0), std::nullopt);
  EXPECT_EQ(wiki_link_target("[", 0), std::nullopt);
}

TEST(LinksWikiTarget, EverySearchResumesAfterThePreviousOpening) {
  const struct {
    std::string_view text;
    Strings targets;
  } cases[] = {
      {"[[a [[b]]", {"a [[b", "b"}},
      {"[[a|x]] and ![[b]]", {"a", "b"}},
      {"[[[x]]", {"[x"}},
      {"[[a|b [[c]] |d]]", {"a", "c"}},
      {"[[a]] [[open", {"a"}},
      {"[[open [[b]] x", {"open [[b", "b"}},
      {"no links ]] here", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wiki_link_targets(c.text), c.targets) << c.text;
    // The same targets as asking wiki_link_target at each opening in turn.
    Strings one_by_one;
    for (std::size_t open = c.text.find("[["); open != std::string_view::npos; open = c.text.find("[[", open + 2)) {
      const auto target = wiki_link_target(c.text, open);
      if (!target) break;
      one_by_one.push_back(*target);
    }
    EXPECT_EQ(one_by_one, c.targets) << c.text;
  }
}

TEST(LinksMarkdownDestinations, BalancedParenthesesAfterAClosingBracket) {
  const struct {
    std::string_view text;
    Strings destinations;
  } cases[] = {
      {"[x](Plan.md) and ![img](a.png)", {"Plan.md", "a.png"}},
      {"[x]((a)b)", {"(a)b"}},
      {"[x]( spaced \t)", {"spaced"}},
      {"[[a]](b)", {"b"}},
      {"[x] (not) [y](z)", {"z"}},
      {"`[x](in code)`", {"in code"}},
      // An unbalanced destination ends the scan.
      {"[x](a and [y](b)", {}},
      {"[x](a) [y](b (c) [z](d)", {"a"}},
      {"[x]()", {""}},
  };
  for (const auto& c : cases) EXPECT_EQ(markdown_link_destinations(c.text), c.destinations) << c.text;

  EXPECT_EQ(markdown_destination_ranges("[x]( a )"), (std::vector<ByteRange>{{4, 7}}));
}

TEST(LinksNoteKey, DestinationsToKeys) {
  const struct {
    std::string_view destination;
    std::optional<std::string> key;
  } cases[] = {
      {"Plan.md", "plan"},
      {"./Plan.md", "plan"},
      {"/Plan.md", "plan"},
      {"plan", "plan"},
      {"Pl%61n.MD#goals", "plan"},
      {"././//Plan.md?v=1", "plan"},
      {"<Plan.md>", "plan"},
      {"Plan.md \"the title\"", "plan"},
      {"<My Plan.md>", "my"},
      {"My%20Plan.md", "my plan"},
      {"../Plan.md", "../plan"},
      {".md", ""},
      {"1a:b", "1a:b"},
      {"Projects/\u0130deas.md", "projects/i\u0307deas"},
      {"#goals", std::nullopt},
      {"https://example.com/Plan.md", std::nullopt},
      {"mailto:a@example.com", std::nullopt},
      {"tamsel://open?note=Plan.md", std::nullopt},
      {"note:Plan", std::nullopt},
      {"C:/Notes/Plan.md", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"<>", std::nullopt},
      {"./", std::nullopt},
      {"?q", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(note_link_key(c.destination), c.key) << c.destination;

  // The path keeps its case and ".md"; only the key drops them.
  EXPECT_EQ(note_link_path("///Old/My%20Note.md#h"), "Old/My Note.md");
}

TEST(LinksPercentCoding, EncodesEveryPieceBetweenSlashes) {
  EXPECT_EQ(encode_note_link_path("a//b c"), "a//b%20c");
  EXPECT_EQ(encode_note_link_path("\u00c9t\u00e9"), "%C3%89t%C3%A9");
  EXPECT_EQ(encode_note_link_path("Project notes/Plan #1.md"), "Project%20notes/Plan%20%231.md");
  EXPECT_EQ(encode_note_link_path("!'()*-._~Az09"), "!'()*-._~Az09");
  EXPECT_EQ(encode_note_link_path("%?[]<>\\"), "%25%3F%5B%5D%3C%3E%5C");
}

TEST(LinksSnippet, TrimsMarksAndCutsByCharacters) {
  EXPECT_EQ(link_snippet("  > - # Heading  "), "Heading");
  EXPECT_EQ(link_snippet("**bold** text"), "bold** text");
  EXPECT_EQ(link_snippet("\t- [ ] [[Plan]]\r"), "[ ] [[Plan]]");
  EXPECT_EQ(link_snippet("# "), "");

  // Characters, not bytes: 1500 two-byte letters give their first 1000 and the ellipsis.
  std::string long_line;
  for (int i = 0; i < 1500; ++i) long_line += "\u00e9";
  std::string expected;
  for (int i = 0; i < 1000; ++i) expected += "\u00e9";
  EXPECT_EQ(link_snippet(long_line), expected + "\u2026");
  EXPECT_EQ(link_snippet(expected), expected);
}

// A long line of openings that never close, or that share one far end. How the time grows
// with such lines is measured by bench/long_lines_bench.cpp.
TEST(LinksLongLines, UnclosedAndSharedOpenings) {
  const std::size_t size = 100'000;
  EXPECT_TRUE(wiki_link_targets(std::string(size, '[')).empty());
  EXPECT_TRUE(markdown_link_destinations("]" + std::string(size, '(')).empty());

  std::string openings;
  for (std::size_t i = 0; i < size / 2; ++i) openings += "](";
  EXPECT_TRUE(markdown_link_destinations(openings).empty());

  // Many openings sharing one far "]]": each target is a slice, found without rescanning.
  std::string shared = std::string(size, '[') + "x]]";
  const auto targets = wiki_link_targets(shared);
  ASSERT_EQ(targets.size(), size / 2);
  EXPECT_EQ(targets.back(), "x");
}

// --- Backlinks -----------------------------------------------------------------------------

TEST(BacklinksLine, WhichLinesLinkToProjectsPlan) {
  const struct {
    std::string_view line;
    bool links;
  } cases[] = {
      {"see [[Projects/Plan]]", true},
      {"see [[plan]]", true},  // by name
      {"see [[PLAN.md]]", true},
      {"see ![[Plan|see]]", true},
      {"see [[  Plan  ]] trimmed", true},
      {"[x](Projects/Plan.md)", true},
      {"[x](./projects/plan)", true},
      {"[x](/Projects/Pl%61n.md#goals)", true},
      {"[x](<Projects/Plan.md> \"title\")", true},
      {"[x](Plan.md)", false},  // Markdown links match by the full key only
      {"[[Projects/Plan#Goals]]", false},
      {"[[Plan#Goals]]", false},
      {"[[Projects/Pl%61n]]", false},  // wiki targets are not decoded
      {"[[Other/Plan]]", false},
      {"[[Plan", false},
      {"Plan and Projects/Plan.md", false},
      {"[[a [[Plan]]", true},  // the second opening's target
      {"[x](https://example.com/Projects/Plan.md)", false},
  };
  for (const auto& c : cases) EXPECT_EQ(line_links_to_note(c.line, "projects/plan", "plan"), c.links) << c.line;
}

// A Markdown link links to exactly the note its destination's key names, however the
// destination is written: encoded, decoded to bytes that are not UTF-8, longer than usual.
TEST(BacklinksLine, MarkdownLinksGoWhereTheirDestinationKeysSay) {
  const std::string long_name(600, 'x');
  const std::string destinations[] = {
      "Projects/Plan.md", "./Projects/Plan.md", "//Projects/Pl%61n.MD?v=1#goals", "<Projects/Plan.md>",
      "Projects/My%20Plan.md \"title\"", "%C3%89t%C3%A9/Plan.md", "Projects/Pl%FFn.md", "Projects/Pl%F", ".md",
      "Projects/" + long_name + ".md", "Projects/%2" + long_name, "Projects/\u0130deas.md", "#goals",
      "https://example.com/Projects/Plan.md",
  };
  for (const std::string& destination : destinations) {
    const std::string line = "see [x](" + destination + ") here";
    const std::optional<std::string> key = note_link_key(destination);
    if (key) {
      EXPECT_TRUE(line_links_to_note(line, *key, "-")) << destination;
    }
    EXPECT_FALSE(line_links_to_note(line, "projects/other", "-")) << destination;
    EXPECT_FALSE(line_links_to_note(line, key.value_or("projects/plan") + "x", "-")) << destination;
  }
}

TEST(BacklinksLine, TrimmedWikiTargets) {
  EXPECT_EQ(trimmed_wiki_link_targets("[[ a ]] [[\tb|x]] [[  ]]"), (Strings{"a", "b", ""}));
  // Targets sharing one "]]" share the white space before it.
  EXPECT_EQ(trimmed_wiki_link_targets("[[x [[ y  ]]"), (Strings{"x [[ y", "y"}));
  EXPECT_EQ(trimmed_wiki_link_targets("[[ [[  ]]"), (Strings{"[[", ""}));
}

class BacklinksVault : public ::testing::Test {
 protected:
  void note(const std::string& rel, std::string_view text) { test::write_file(dir.path() / "notes" / rel, text); }
  std::vector<Backlink> backlinks(std::string_view rel) {
    Result<std::vector<Backlink>> found = collect_backlinks(dir.path(), rel);
    EXPECT_TRUE(found.has_value());
    return found ? *found : std::vector<Backlink>{};
  }
  static std::vector<std::string> rels(const std::vector<Backlink>& list) {
    std::vector<std::string> out;
    for (const Backlink& b : list) out.push_back(b.rel);
    return out;
  }
  test::TempDir dir;
};

TEST_F(BacklinksVault, CountsLinesAndKeepsTheFirstThreeSnippets) {
  note("Projects/Plan.md", "[[Plan]] links to itself\n");
  note("Projects/PLAN.md", "a note with the same key: [[Plan]]\n");
  note("Archive/Plan.md", "another Plan\n");
  note("Many.md", "# [[Plan]] one\r\n- [[plan]] two [[Plan]] again\ntext\n> [x](Projects/Plan.md) three\n4 [[Plan]]\n5 [[Plan]]\n");
  note("Code.md", "```\n[[Projects/Plan]]\n```\n");
  note("Mixed.md", "]\r\n\r\n[[Plan]] a\r\nx ] y\n\n[[Plan]] b\r");
  note("None.md", "no links to [[Plan#Goals]] here\n");
  note("Bad.md", "[[Plan]] \xff\n");
  note(".hidden/Secret.md", "[[Plan]]\n");
  note("a.b.md", "[[Plan]]");
  note("Plain.txt", "[[Plan]]");

  EXPECT_EQ(backlinks("Projects/Plan.md"),
            (std::vector<Backlink>{
                {"a.b.md", "a.b", {"[[Plan]]"}, 1},
                {"Code.md", "Code", {"[[Projects/Plan]]"}, 1},
                {"Many.md", "Many", {"[[Plan]] one", "[[plan]] two [[Plan]] again", "[x](Projects/Plan.md) three"}, 5},
                {"Mixed.md", "Mixed", {"[[Plan]] a", "[[Plan]] b"}, 2},
            }));

  // [[Plan]] is a backlink of every note named Plan; the asked note never lists itself.
  std::vector<std::string> archive = rels(backlinks("Archive/Plan.md"));
  std::sort(archive.begin(), archive.end());
  EXPECT_EQ(archive,
            (std::vector<std::string>{"Many.md", "Mixed.md", "Projects/PLAN.md", "Projects/Plan.md", "a.b.md"}));
  // A rel that names no note still gets the notes linking to its key.
  EXPECT_EQ(rels(backlinks("Plan#Goals.md")), (std::vector<std::string>{"None.md"}));
  EXPECT_TRUE(backlinks("Nowhere.md").empty());
  // Without a notes folder there is nothing to link.
  test::TempDir empty;
  EXPECT_EQ(collect_backlinks(empty.path(), "Plan.md"), std::vector<Backlink>{});
}

TEST_F(BacklinksVault, EqualTitlesKeepTheWalkOrder) {
  note("b.md", "[[T]]");
  note("x/A.md", "[[T]]");
  note("y/a.md", "[[T]]");
  note("z/A.md", "[[T]]");
  std::vector<std::string> walk_order;  // the titles A and a as the walk meets them
  for (const auto& file : vault_store::list_notes(dir.path())) {
    if (file.rel != "b.md") walk_order.push_back(file.rel);
  }
  walk_order.push_back("b.md");
  EXPECT_EQ(rels(backlinks("T.md")), walk_order);
}

// The notes are read on several threads once there are enough of them; the answer must be
// the one a reading of one note after the other gives.
TEST_F(BacklinksVault, ManyNotesGiveWhatReadingOneByOneGives) {
  for (int i = 0; i < 150; ++i) {
    std::string text;
    for (int l = 0; l < i % 6; ++l) text += "line " + std::to_string(l) + " [[Hub]]\n";
    note("f" + std::to_string(i % 9) + "/" + (i % 2 ? "N" : "n") + std::to_string(i % 40) + "-" + std::to_string(i) + ".md",
         text);
  }
  std::vector<Backlink> expected;
  for (const auto& file : vault_store::list_notes(dir.path())) {
    Backlink b{file.rel, file.rel.substr(file.rel.find('/') + 1, file.rel.size() - file.rel.find('/') - 4), {}, 0};
    const std::string text = *vault_store::vault_read_note(dir.path(), file.rel);
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      const std::string line = text.substr(start, end - start);
      if (!line_links_to_note(line, "hub", "hub")) continue;
      if (b.snippets.size() < 3) b.snippets.push_back(link_snippet(line));
      ++b.count;
    }
    if (b.count > 0) expected.push_back(b);
  }
  records::stable_sort_ci(expected, [](const Backlink& b) { return b.title; });
  ASSERT_GT(vault_store::scan_threads(150), 1u);
  for (int run = 0; run < 3; ++run) EXPECT_EQ(backlinks("Hub.md"), expected);
}

// Growth with the line's length: bench/long_lines_bench.cpp.
TEST(BacklinksLongLines, ManyOpeningsBeforeOneEnd) {
  const std::size_t size = 100'000;
  EXPECT_TRUE(line_links_to_note(std::string(size, '[') + "Plan]]", "projects/plan", "plan"));
  EXPECT_FALSE(line_links_to_note(std::string(size, '[') + "x]]", "projects/plan", "plan"));
  std::string spaced;
  for (std::size_t i = 0; i < size / 4; ++i) spaced += "[[  ";
  EXPECT_FALSE(line_links_to_note(spaced + std::string(size, ' ') + "]]", "projects/plan", "plan"));
  EXPECT_TRUE(line_links_to_note(spaced + "Plan" + std::string(size, ' ') + "]]", "projects/plan", "plan"));
}

}  // namespace
}  // namespace tamsel
