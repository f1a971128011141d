#include "vault_store/previews.h"

#include <gtest/gtest.h>

#include "test_util.h"

namespace tamsel {
namespace {
namespace fs = std::filesystem;

TEST(PreviewsHead, FrontMatterAndLeadingLineBreaks) {
  struct Case {
    std::string_view text;
    std::string_view head;
  };
  const Case cases[] = {
      {"---\ntitle: x\n---\n\n# Heading", "# Heading"},
      {"---\r\ntitle: x\r\n---  \r\n\r\n# Heading", "# Heading"},  // CRLF; trailing blanks after the close
      {"---\ntitle: x\n---", ""},                                   // closed by the last line
      {"---\n---\nbody", "body"},                                   // empty front matter
      {"---\ntitle: x\nno close", "---\ntitle: x\nno close"},       // never closed: all body
      {"----\nx\n---\nbody", "----\nx\n---\nbody"},                 // not an opening line
      {"---x\n---\nbody", "---x\n---\nbody"},
      {"text\n---\nmore", "text\n---\nmore"},
      {"\r\n\n  indented", "  indented"},                           // only line breaks go
      {"---\na\n ---\nb\n---\nbody", "body"},                       // " ---" does not close
  };
  for (const Case& c : cases) EXPECT_EQ(note_head_text(c.text), c.head) << c.text;
}

TEST(PreviewsHead, CutAt2400CharactersWithReplacementsDropped) {
  EXPECT_EQ(note_head_text(std::string(20000, 'a')), std::string(2400, 'a'));
  // 2400 characters of "é" (two bytes each) are 4800 bytes.
  std::string accents;
  for (int i = 0; i < 2500; ++i) accents += "é";
  EXPECT_EQ(note_head_text(accents).size(), 4800u);
  // Ill-formed bytes are dropped, and count towards the 2400.
  EXPECT_EQ(note_head_text("\xff\xfe" + std::string(3000, 'b')), std::string(2398, 'b'));
  EXPECT_EQ(note_head_text("a\xffz"), "az");
}

TEST(PreviewsHeads, ReadsRequestedNotesInOrderSkippingTheUnreadable) {
  test::TempDir tmp;
  const fs::path notes = tmp.path() / "notes";
  test::write_file(notes / "a.md", "# A");
  test::write_file(notes / "sub" / "b.md", "---\ntags: x\n---\nB body");
  test::write_file(tmp.path() / "outside.md", "outside");

  const std::vector<NoteHead> heads =
      read_note_heads(tmp.path(), {"sub/b.md", "missing.md", "sub", "../outside.md", "a.md", "sub\\b.md"});
  EXPECT_EQ(heads, (std::vector<NoteHead>{{"sub/b.md", "B body"}, {"a.md", "# A"}, {"sub\\b.md", "B body"}}));
}

TEST(PreviewsHeads, ByteLimitCutInsideACharacterLeavesNoReplacement) {
  test::TempDir tmp;
  // Front matter and "ab" fill 16383 bytes, so the 16384-byte cut splits the "é" after them.
  std::string text = "---\n" + std::string(16372, 'x') + "\n---\n";
  text += "ab";
  ASSERT_EQ(text.size(), 16383u);
  text += "é and more";
  test::write_file(tmp.path() / "notes" / "long.md", text);

  const std::vector<NoteHead> heads = read_note_heads(tmp.path(), {"long.md"});
  ASSERT_EQ(heads.size(), 1u);
  EXPECT_EQ(heads[0].text, "ab");
}

}  // namespace
}  // namespace tamsel
