/*
 * Checks the link conversion through its public functions, with a small fixed resolver in place of
 * a real import. One table runs single-line notes and compares both the text and the unresolved
 * count, a second test covers fences and line endings across lines, and the last calls the
 * percent-coding and image-name helpers directly. The expected texts depend on the names and rels
 * held by FixtureResolver, so the two have to change together.
 */
#include "documents/import/convert.h"

#include <gtest/gtest.h>

#include <cctype>

namespace tamsel::documents {
namespace {

// Two notes and two images; names compared without case, as an import's lookups are.
class FixtureResolver : public LinkResolver {
 public:
  // Drops one ".md" after lowering, so "[[Note.md]]" and "[[note]]" find the same note. The
  // pointers answered lead to members and hold only while the fixture lives.
  const NoteTarget* resolve_note_by_name(std::string_view target) const override {
    std::string t = lower(target);
    if (t.ends_with(".md")) t.resize(t.size() - 3);
    if (t == "note") return &note_;
    if (t == "other note") return &other_;
    return nullptr;
  }
  // Compares exactly, case included, so a Markdown link matches only if the converter has decoded
  // the path and cut off the heading: "Sub/Other%20Note.md#Intro" must arrive as "Sub/Other
  // Note.md".
  const NoteTarget* resolve_note(std::string_view target) const override {
    if (target == "Sub/Other Note.md") return &other_;
    if (target == "Note.md") return &note_;
    return nullptr;
  }
  const std::string* resolve_attachment(std::string_view target) const override {
    if (target == "photo.png") return &photo_;
    if (target == "img/chart 1.png") return &chart_;
    return nullptr;
  }

 private:
  static std::string lower(std::string_view s) {
    std::string out(s);
    // tolower is undefined for negative values other than EOF, hence the cast to unsigned char.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  }
  NoteTarget note_{"Vault/Note.md", "Note"};
  NoteTarget other_{"Vault/Sub/Other Note.md", "Other Note"};
  std::string photo_ = "photo.png";
  // Differs from the name looked up, "img/chart 1.png", so the table shows that the resolver's
  // answer is written and not the note's own text.
  std::string chart_ = "chart-1.png";
};

struct Case {
  std::string_view in;
  std::string_view out;
  std::uint64_t unresolved;
};

TEST(ConvertImportedNote, RewritesWhatTheResolverMatchesAndLeavesTheRest) {
  const FixtureResolver resolver;
  // Some rows turn on where a destination ends. In "#Zwei W\xC3\xB6rter" it stops at the space, so
  // the second word is copied as a tail and keeps its raw bytes, while "#N\xC3\xA4he" lies wholly
  // inside and is encoded. "![x](Note.md)" matches no image and is converted from its '[' on. In
  // "[[a [[Note]]" the first "[[" runs to the only "]]", which makes one missing note and leaves
  // Note unlinked.
  const Case cases[] = {
      {"See [[Note]].", "See [Note](Vault/Note.md).", 0},
      {"[[note|my alias]]", "[my alias](Vault/Note.md)", 0},
      {"[[note]]", "[Note](Vault/Note.md)", 0},
      {"[[Note.md]] and [[ Note |  ]]", "[Note](Vault/Note.md) and [Note](Vault/Note.md)", 0},
      {"[[Other Note#Next Steps]]", "[Other Note \u203A Next Steps](Vault/Sub/Other%20Note.md#Next%20Steps)", 0},
      {"[[Other Note#Next Steps|later]]", "[later](Vault/Sub/Other%20Note.md#Next%20Steps)", 0},
      {"[[Other Note#^a1b2]]", "[Other Note](Vault/Sub/Other%20Note.md)", 0},
      {"| [[Other Note\\|later]] |", "| [later](Vault/Sub/Other%20Note.md) |", 0},
      {"[[Note|a [b] c]]", "[a \\[b\\] c](Vault/Note.md)", 0},
      {"[[Missing]] [[#Local heading]] [[]] [[ ]]", "[[Missing]] [[#Local heading]] [[]] [[ ]]", 1},
      {"![[photo.png|300]]", "![](.tamsel/assets/photo.png)", 0},
      {"![[gone.png]] ![[GONE.JPEG]]", "![[gone.png]] ![[GONE.JPEG]]", 2},
      {"![[Note]]", "[Note](Vault/Note.md)", 0},
      {"![[Other Note.md|x]]", "[x](Vault/Sub/Other%20Note.md)", 0},
      {"![[slides.pdf]] ![[plan.final]] ![[odd.]]", "![[slides.pdf]] ![[plan.final]] ![[odd.]]", 0},
      {"![[Missing note]] ![[v1.2 draft]]", "![[Missing note]] ![[v1.2 draft]]", 2},
      {"[read](<Sub/Other Note.md>)", "[read](<Vault/Sub/Other%20Note.md>)", 0},
      {"[read](Sub/Other%20Note.md#Intro)", "[read](Vault/Sub/Other%20Note.md#Intro)", 0},
      {"[read](Sub/Other%20Note.md#Zwei W\xC3\xB6rter \"t\")", "[read](Vault/Sub/Other%20Note.md#Zwei W\xC3\xB6rter \"t\")", 0},
      {"[a](Note.md#N\xC3\xA4he \"title\") x", "[a](Vault/Note.md#N%C3%A4he \"title\") x", 0},
      {"![chart](img/chart%201.png)", "![chart](.tamsel/assets/chart-1.png)", 0},
      {"![x](Note.md)", "![x](Vault/Note.md)", 0},
      {"[x](note:Note.md) [top](#heading) [root](/Note.md) [file](report.pdf) [x](Note.markdown)",
       "[x](note:Note.md) [top](#heading) [root](/Note.md) [file](report.pdf) [x](Note.markdown)", 0},
      {"[x](Missing.md) [x](C:\\Note.md) [x](Note.md [x](<Note.md", "[x](Missing.md) [x](C:\\Note.md) [x](Note.md [x](<Note.md", 0},
      {"[x](Note (1).md)", "[x](Note (1).md)", 0},
      {"[x](Note.md\u3000t)", "[x](Vault/Note.md\u3000t)", 0},
      {"[see [[Note]]](zz:x)", "[see [Note](Vault/Note.md)](zz:x)", 0},
      {"`[[Note]]` and ``a ` [[Note]]`` [[Note]]", "`[[Note]]` and ``a ` [[Note]]`` [Note](Vault/Note.md)", 0},
      {"`` open [[Note]]", "`` open [Note](Vault/Note.md)", 0},
      {"[[a [[Note]]", "[[a [[Note]]", 1},
      {"\xFF[[Note]]\xFE", "\xFF[Note](Vault/Note.md)\xFE", 0},
  };
  for (const Case& c : cases) {
    const ConvertedNote got = convert_imported_note(c.in, resolver);
    // EXPECT lets the loop go on after a failure, and the streamed input tells which row failed.
    EXPECT_EQ(got.text, c.out) << c.in;
    EXPECT_EQ(got.unresolved, c.unresolved) << c.in;
  }
}

TEST(ConvertImportedNote, FencedBlocksStayAsWrittenAndLinesKeepTheirShape) {
  const FixtureResolver resolver;
  // The four-backtick fence stays open across "```" and "~~~" and ends at "````"; the "~~~" after
  // it ends at the longer "~~~~". The first lines end in "\r\n" to show that the '\r' is kept.
  const std::string text =
      "---\r\n"
      "up: [[Note]]\r\n"
      "---\n"
      "```\n"
      "[[Note]]\n"
      "```\n"
      "  ````md\n"
      "```\n"
      "~~~\n"
      "[[Note]]\n"
      "````\n"
      "~~~\n"
      "[[Note]]\n"
      "~~~~\n"
      "~~~ [[Missing]]\n"
      "~~~~\n"
      "[[Missing]] [[Note]]\n";
  const ConvertedNote got = convert_imported_note(text, resolver);
  EXPECT_EQ(got.text,
            "---\r\n"
            "up: [Note](Vault/Note.md)\r\n"
            "---\n"
            "```\n"
            "[[Note]]\n"
            "```\n"
            "  ````md\n"
            "```\n"
            "~~~\n"
            "[[Note]]\n"
            "````\n"
            "~~~\n"
            "[[Note]]\n"
            "~~~~\n"
            "~~~ [[Missing]]\n"
            "~~~~\n"
            "[[Missing]] [Note](Vault/Note.md)\n");
  // Only the "[[Missing]]" of the last line counts; the one behind "~~~" stands on a fence line,
  // which is copied without conversion.
  EXPECT_EQ(got.unresolved, 1u);
  EXPECT_EQ(convert_imported_note("", resolver).text, "");
  EXPECT_EQ(convert_imported_note("\n\n", resolver).text, "\n\n");
}

TEST(ImportTextHelpers, PercentCodingAndImageNames) {
  EXPECT_EQ(percent_encode_uri_segment("a b(\xC3\xA9)/-_.!~*';,@&=+$#?%"),
            "a%20b%28%C3%A9%29%2F-_.!~*';,@&=+$%23%3F%25");
  // The empty segment between the two slashes and the one after the last slash must both survive.
  EXPECT_EQ(encode_asset_link_path("My Notes//x y.md/"), "My%20Notes//x%20y.md/");
  // Lower-case hex digits decode as well, while "%zz" and the cut-off "%4" stay as they are.
  EXPECT_EQ(import_percent_decode("a%20b%c3%A9%zz%4"), "a b\xC3\xA9%zz%4");
  // Bytes that do not make UTF-8 leave the text as it was.
  EXPECT_EQ(import_percent_decode("caf%E9 %20"), "caf%E9 %20");
  for (const char* name : {"a.png", "A.JPG", "x.y.webp", ".avif", "b.Jpeg", "c.svg", "d.bmp", "e.gif"}) {
    EXPECT_TRUE(is_image_extension(name)) << name;
  }
  // "png" has no dot, "a." has nothing after it, and in "a.png.md" only the last extension
  // decides.
  for (const char* name : {"png", "a.", "a.pdf", "a.png.md", "a.tiff", ""}) {
    EXPECT_FALSE(is_image_extension(name)) << name;
  }
}

}  // namespace
}  // namespace tamsel::documents
