/*
 * Checks how tags are read from a note's text and how they are gathered over a vault of notes. The
 * extraction tests feed literal texts to extract_tags and compare whole lists, so order and
 * duplicates count. The vault tests write notes into a temporary directory and query them with
 * count_tags, find_notes_with_tag and tags_walk; the last one rebuilds the expected answers from
 * list_notes, vault_read_note and extract_tags.
 */
#include "markdown/tags.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "test_util.h"
#include "vault_store/note_scan.h"
#include "vault_store/notes.h"

namespace tamsel {
namespace {

using Tags = std::vector<std::string>;

// In the second case the unindented "- B" and the blank line keep the list going, while "title: t"
// ends it, so "- d" is not a tag. The key is matched by exact case: "Tags:" yields nothing.
TEST(TagsExtract, FrontMatter) {
  const struct {
    std::string_view text;
    Tags tags;
  } cases[] = {
      {"---\ntags: [Work, \"Home\", 'x y']\n---\n", {"work", "home", "x y"}},
      {"---\ntags:\n  - a\n- B\n\n- c\ntitle: t\n- d\n---\n", {"a", "b", "c"}},
      {"---\ntags: a, b\n---\n", {"a", "b"}},
      {"---\ntags: [[a]]\n---\n", {"a"}},
      {"---\nTags: a\n---\n", {}},
      {"---\ntags: a\n", {"a"}},                        // read to the end without a closing line
      {"---\n---\ntags: a\n", {}},                      // after the front matter
      // Empty items are dropped; quotes go after the trimming, so ' ' leaves a space.
      {"---  \r\ntags: [a,, ' ', \"\"]\r\n---\r\n", {"a", " "}},
      {"---\ntags:\n- 'q'\n-\n- r\n---\n", {"q"}},    // "-" alone ends the list
      {"---\ntags: [\u00c9T\u00c9]\n---\n", {"\u00e9t\u00e9"}},
      {"x\n---\ntags: a\n---\n", {}},                   // front matter only on the first line
  };
  for (const auto& c : cases) EXPECT_EQ(extract_tags(c.text), c.tags) << c.text;
}

// Tags are lowercased before duplicates are dropped, and the first appearance sets the order. In
// the last case "b" comes from the tags line, "a" from the title, which is scanned like other
// text, and "c" from the body; "#B" adds nothing.
TEST(TagsExtract, InTheText) {
  const struct {
    std::string_view text;
    Tags tags;
  } cases[] = {
      {"item#3", {}},
      {"(#idea)", {"idea"}},
      {"#foo-", {"foo"}},
      {"#a/b_", {"a/b"}},
      {"##x", {"x"}},
      {"# Heading", {}},
      {"#123", {"123"}},
      {"#\u00dcn\u00efcode", {"\u00fcn\u00efcode"}},
      {"#-", {}},
      {"#a#b #c", {"a", "c"}},           // scanning goes on after the run
      {"\u00e9#x \u4e2d#y \u2460#z", {}},  // a letter or number before the '#'
      {"#\u4e2d\u6587 #\u2460", {"\u4e2d\u6587", "\u2460"}},
      {"#A #a #b", {"a", "b"}},
      {"```\n#idea\n~~~\n#after", {"after"}},
      {"  ```js\n#no\n```\n#yes", {"yes"}},
      {"#x\r\n#y\r", {"x", "y"}},
      {"---\ntags: [b]\ntitle: #a #b\n---\n#c #B", {"b", "a", "c"}},
  };
  for (const auto& c : cases) EXPECT_EQ(extract_tags(c.text), c.tags) << c.text;
}

// Growth with the line's length: bench/long_lines_bench.cpp.
TEST(TagsExtract, LongLinesOfTagsAndHashSigns) {
  const std::size_t size = 100'000;
  std::string many;  // 10,000 distinct tags, the first few thousand twice
  // One pass over the 10,000 numbers takes 68,890 characters, so the text wraps round and repeats
  // tags before it reaches 100,000.
  for (std::size_t i = 0; many.size() < size; ++i) many += "#t" + std::to_string(i % 10'000) + " ";
  EXPECT_EQ(extract_tags(many).size(), 10'000u);
  EXPECT_EQ(extract_tags("#" + std::string(size, 'a')), Tags{std::string(size, 'a')});
  EXPECT_TRUE(extract_tags(std::string(size, '#')).empty());
  // Blank lines do not end a tag list, so all 100,000 of them are passed over up to the end of the
  // text.
  EXPECT_TRUE(extract_tags("---\ntags:\n" + std::string(size, '\n')).empty());
}

class TagsVault : public ::testing::Test {
 protected:
  void note(const std::string& rel, std::string_view text) { test::write_file(dir.path() / "notes" / rel, text); }
  test::TempDir dir;
};

TEST_F(TagsVault, CountsNotesPerTagAndFindsTaggedNotes) {
  EXPECT_EQ(count_tags(dir.path()), std::vector<TagCount>{});
  // Both spellings are one tag within one note, so this note adds 1 to "work", and A.md brings it
  // to 2.
  note("b.md", "#work #Work #home");
  note("A.md", "---\ntags: [work]\n---\n#zeta");
  note("sub/c.md", "#home #alpha");
  note("sub/.hidden.md", "#work");
  note(".trash/d.md", "#work");
  // The byte 0xFF never occurs in UTF-8; the note counts for nothing, not even for the tag before
  // that byte.
  note("bad.md", "#work \xff");
  note("e.txt", "#work");
  // Higher counts come first, and equal counts go by name.
  EXPECT_EQ(count_tags(dir.path()),
            (std::vector<TagCount>{{"home", 2}, {"work", 2}, {"alpha", 1}, {"zeta", 1}}));
  EXPECT_EQ(find_notes_with_tag(dir.path(), "Work"), (std::vector<std::string>{"A.md", "b.md"}));
  // The query is a bare tag name: case is folded, but a leading '#' is not removed.
  EXPECT_EQ(find_notes_with_tag(dir.path(), "#work"), std::vector<std::string>{});

  // A folder's walk names its notes by their rels; a folder outside the notes is refused.
  std::vector<std::pair<std::string, Tags>> seen;
  ASSERT_TRUE(tags_walk(dir.path(), dir.path() / "notes" / "sub",
                        [&](const std::string& rel, const Tags& tags) { seen.emplace_back(rel, tags); }));
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, Tags>>{{"sub/c.md", {"home", "alpha"}}}));
  const Result<void> outside = tags_walk(dir.path(), dir.path(), [](const std::string&, const Tags&) {});
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.error().kind(), AppError::Kind::InvalidPath);
}

TEST_F(TagsVault, ManyNotesGiveWhatReadingOneByOneGives) {
  // Where both remainders agree, as for 80 (3 and 3), the note holds the same tag twice and must
  // still count once.
  for (int i = 0; i < 140; ++i) {
    note("f" + std::to_string(i % 6) + "/n" + std::to_string(i) + ".md",
         "#t" + std::to_string(i % 11) + " #t" + std::to_string(i % 7) + " #all");
  }
  std::vector<std::pair<std::string, Tags>> walked;
  ASSERT_TRUE(tags_walk(dir.path(), dir.path() / "notes",
                        [&](const std::string& rel, const Tags& tags) { walked.emplace_back(rel, tags); }));
  std::map<std::string, std::uint64_t> counts;
  std::vector<std::string> with_t3;
  const std::vector<vault_store::NoteFile> files = vault_store::list_notes(dir.path());
  // Stops the test here on a mismatch, since the loop below indexes walked by the positions in
  // files.
  ASSERT_EQ(walked.size(), files.size());
  // Makes sure there are enough notes for more than one scan thread; with fewer, the comparison
  // would say nothing about the order of results across threads.
  ASSERT_GT(vault_store::scan_threads(files.size()), 1u);
  for (std::size_t i = 0; i < files.size(); ++i) {
    const Tags tags = extract_tags(*vault_store::vault_read_note(dir.path(), files[i].rel));
    EXPECT_EQ(walked[i], std::pair(files[i].rel, tags));
    for (const std::string& tag : tags) ++counts[tag];
    if (std::find(tags.begin(), tags.end(), "t3") != tags.end()) with_t3.push_back(files[i].rel);
  }
  std::vector<TagCount> expected;
  for (const auto& [tag, count] : counts) expected.push_back({tag, count});
  // The map yields tags by name, and the stable sort keeps that order among equal counts.
  std::stable_sort(expected.begin(), expected.end(), [](const TagCount& a, const TagCount& b) { return a.count > b.count; });
  std::sort(with_t3.begin(), with_t3.end());
  EXPECT_EQ(count_tags(dir.path()), expected);
  EXPECT_EQ(find_notes_with_tag(dir.path(), "T3"), with_t3);
}

}  // namespace
}  // namespace tamsel
