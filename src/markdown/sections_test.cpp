/*
 * Checks the outline and section functions against small literal notes, mostly as tables of cases
 * that one loop runs. Headings are obtained through parse_outline and then handed to find_heading,
 * section_text and edit_section_lines, so an outline error can show up in those tests too.
 * Positions are 0-based line indices, and edits are compared as the whole resulting note, which
 * also catches changes outside the edited section.
 */
#include "markdown/sections.h"

#include <gtest/gtest.h>

namespace tamsel {
namespace {

struct OutlineCase {
  const char* name;
  std::string text;
  // Written as level, title, line index, number of lines in the section.
  std::vector<OutlineHeading> expected;
};

TEST(SectionsTest, ParseOutlineTable) {
  const std::vector<OutlineCase> cases{
      {"front matter skipped", "---\ntitle: x\n---\n# A\n", {{1, "A", 3, 1}}},
      {"front matter closed by dots", "---\na: b\n...\n## B", {{2, "B", 3, 1}}},
      {"unclosed front matter is text", "---\n# A\nx", {{1, "A", 1, 2}}},
      {"only front matter", "---\n# in front\n---\n", {}},
      {"sizes", "# A\n## B\nx\n# C", {{1, "A", 0, 3}, {2, "B", 1, 2}, {1, "C", 3, 1}}},
      {"sizes with final newline", "# A\n## B\nx\n# C\n", {{1, "A", 0, 3}, {2, "B", 1, 2}, {1, "C", 3, 1}}},
      {"deeper levels run on", "## A\n#### B\n### C\n## D", {{2, "A", 0, 3}, {4, "B", 1, 1}, {3, "C", 2, 1}, {2, "D", 3, 1}}},
      {"backquote fence, tilde inside does not close", "```\n# no\n~~~\n# still no\n```\n# yes",
       {{1, "yes", 5, 1}}},
      {"tilde fence", "~~~ info\n# no\n~~~\n# yes", {{1, "yes", 3, 1}}},
      {"fence indented four spaces is none", "    ```\n# yes", {{1, "yes", 1, 1}}},
      {"three spaces still a heading", "   ### Deep", {{3, "Deep", 0, 1}}},
      {"four spaces no heading", "    # Code", {}},
      {"tab indented no heading", "\t# Tab", {}},
      {"no space after marks", "#tag\n#######\n####### seven", {}},
      {"closing marks removed", "## Plan ##\n## Step 3#\n#\n# \t", {{2, "Plan", 0, 1}, {2, "Step 3", 1, 1}, {1, "", 2, 1}, {1, "", 3, 1}}},
      {"tab after marks", "#\tTabbed", {{1, "Tabbed", 0, 1}}},
      {"setext is plain text", "Title\n=====", {}},
      {"crlf title trimmed", "# A\r\nb\r\n", {{1, "A", 0, 2}}},
  };
  for (const OutlineCase& c : cases) {
    // Whole vectors are compared, so an extra heading or a wrong order fails as well as a wrong
    // field.
    EXPECT_EQ(parse_outline(c.text), c.expected) << c.name;
  }
}

TEST(SectionsTest, FindHeading) {
  const std::vector<OutlineHeading> outline = parse_outline("# Top\n\n## Notes\nx\n## Plan\n\n\n\n\n## Notes\n");
  ASSERT_EQ(outline.size(), 4u);

  // Typed with marks and in lower case, though the title is "Plan".
  auto plan = find_heading(outline, "## plan", std::nullopt);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->line, 4u);
  auto by_line = find_heading(outline, "Top", 9);  // the line wins over the text
  ASSERT_TRUE(by_line);
  EXPECT_EQ(by_line->title, "Notes");

  struct Failure {
    std::optional<std::string_view> text;
    std::optional<std::uint64_t> line;
    AppError::Kind kind;
    std::string payload;
  };
  const std::vector<Failure> failures{
      {"Plan", 7, AppError::Kind::NotFound, "no heading at line 7; call get_outline for the headings"},
      {" ## Missing ", std::nullopt, AppError::Kind::NotFound,
       "no heading \"## Missing\"; call get_outline for the headings"},
      {"notes", std::nullopt, AppError::Kind::InvalidInput,
       "more than one heading \"notes\" (lines 2, 9); pass line to pick one"},
      {"  ", std::nullopt, AppError::Kind::InvalidInput, "heading or line is required"},
      {std::nullopt, std::nullopt, AppError::Kind::InvalidInput, "heading or line is required"},
  };
  for (const Failure& f : failures) {
    auto r = find_heading(outline, f.text, f.line);
    // Stops the test on an unexpected success, since the lines below read the error.
    ASSERT_FALSE(r) << f.payload;
    EXPECT_EQ(r.error().kind(), f.kind) << f.payload;
    EXPECT_EQ(r.error().payload(), f.payload);
  }
}

TEST(SectionsTest, FindHeadingFoldsCaseFully) {
  const auto outline = parse_outline("# STRASSE İ\n");
  EXPECT_TRUE(find_heading(outline, "strasse i\u0307", std::nullopt));
}

TEST(SectionsTest, SectionText) {
  const std::string text = "# A\n## B\nx\n# C\n";
  const auto outline = parse_outline(text);
  EXPECT_EQ(section_text(text, outline[0]), "# A\n## B\nx");
  EXPECT_EQ(section_text(text, outline[2]), "# C");
}

// One edit of one section; expected is the complete note afterwards, not just the section.
struct EditCase {
  const char* name;
  std::string text;
  std::size_t heading;  // index in the outline
  EditMode mode;
  std::string content;
  std::string expected;
};

TEST(SectionsTest, EditSectionLinesTable) {
  const std::vector<EditCase> cases{
      {"append list item joins the list", "# A\n- b\n\n\n# C\n", 0, EditMode::Append, "- c",
       "# A\n- b\n- c\n\n\n# C\n"},
      {"append paragraph after list is separated", "# A\n- b\n\n\n# C\n", 0, EditMode::Append, "Text",
       "# A\n- b\n\nText\n\n\n# C\n"},
      {"append table row joins the table", "# A\n| a |\n", 0, EditMode::Append, "| b |", "# A\n| a |\n| b |\n"},
      {"append ordered item", "# A\n1. x", 0, EditMode::Append, "2. y", "# A\n1. x\n2. y"},
      {"prepend above a subheading", "# A\n## B\nx\n", 0, EditMode::Prepend, "new", "# A\nnew\n\n## B\nx\n"},
      {"prepend keeps leading blanks", "# A\n\n- b\n", 0, EditMode::Prepend, "\n\n- a\n\n", "# A\n\n- a\n- b\n"},
      {"replace with empty content before next heading", "# A\nold\n## sub\nx\n# B\n", 0, EditMode::Replace, "",
       "# A\n\n# B\n"},
      {"replace at the end of the note", "x\n# A\nold", 0, EditMode::Replace, "new\nlines", "x\n# A\n\nnew\nlines"},
      {"append to empty body acts as replace", "# A\n# B", 0, EditMode::Append, "n", "# A\n\nn\n\n# B"},
      {"prepend to blank body acts as replace", "# A\n  \n\n# B\n", 0, EditMode::Prepend, "n", "# A\n\nn\n\n# B\n"},
      {"blank content appends nothing", "# A\nx\n", 0, EditMode::Append, " \n ", "# A\nx\n"},
      {"inner whitespace of content kept", "# A\nx", 0, EditMode::Append, "  indented  ", "# A\nx\n\n  indented  "},
      {"subsection edited alone", "# A\n## B\nb\n## C\nc\n", 1, EditMode::Replace, "z", "# A\n## B\n\nz\n\n## C\nc\n"},
      {"crlf lines kept", "# A\r\nx\r\n", 0, EditMode::Append, "y", "# A\r\nx\r\n\ny\n"},
  };
  for (const EditCase& c : cases) {
    const auto outline = parse_outline(c.text);
    // Guards the indexing below; a bad index in the table ends the whole test here.
    ASSERT_LT(c.heading, outline.size()) << c.name;
    EXPECT_EQ(edit_section_lines(c.text, outline[c.heading], c.mode, c.content), c.expected) << c.name;
  }
}

TEST(SectionsTest, IsListItem) {
  for (const char* yes : {"- x", "  * x", "+ x", "12. x", "\t3. x"}) EXPECT_TRUE(is_list_item(yes)) << yes;
  // These fail for different reasons: no space after the mark ("-x", "12.x"), something other than
  // digits before ". " ("1.5. x", "a. x"), no digits (". x"), or a mark that is not first ("x -
  // y").
  for (const char* no : {"-x", "1.5. x", ". x", "a. x", "12.x", "", "x - y"}) EXPECT_FALSE(is_list_item(no)) << no;
}

TEST(SectionsTest, NoteLines) {
  // The parentheses around the vector keep the macro from taking the commas inside the braces as
  // argument separators.
  EXPECT_EQ(split_note_lines("a\nb\n"), (std::vector<std::string_view>{"a", "b"}));
  EXPECT_EQ(split_note_lines("a\nb"), (std::vector<std::string_view>{"a", "b"}));
  EXPECT_EQ(split_note_lines(""), (std::vector<std::string_view>{""}));
  // Just one newline is dropped, so the blank last line remains.
  EXPECT_EQ(split_note_lines("a\n\n"), (std::vector<std::string_view>{"a", ""}));
  EXPECT_EQ(split_note_lines("a\r\n\nb\n"), (std::vector<std::string_view>{"a\r", "", "b"}));
}

}  // namespace
}  // namespace tamsel
