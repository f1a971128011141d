#include "links/link_rewrite.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "links/backlinks.h"
#include "platform/file_io.h"
#include "test_util.h"

namespace tamsel {
namespace {

namespace fs = std::filesystem;
using NameKeys = std::set<std::string, std::less<>>;

struct Case {
  std::string_view text;
  std::optional<std::string_view> rewritten;  // none: no link matched
};

void expect_rewrites(const LinkMapping& mapping, std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    const std::optional<std::string> got = rewrite_note_links(c.text, mapping);
    if (c.rewritten) {
      EXPECT_EQ(got, std::string(*c.rewritten)) << c.text;
    } else {
      EXPECT_EQ(got, std::nullopt) << c.text;
    }
  }
}

TEST(LinkRewriteText, RenamingANoteWhoseOldNameIsFree) {
  const LinkMapping mapping = make_link_mapping("Projects/Plan.md", "Projects/Goals.md", {"goals", "other"});
  expect_rewrites(mapping, {
      {"[[Plan]]", "[[Goals]]"},
      {"[[Projects/Plan]]", "[[Projects/Goals]]"},
      {"[[projects/plan.md]]", "[[Projects/Goals]]"},
      {"[[plan|the plan]]", "[[Goals|the plan]]"},
      {"[[ Plan |p]]", "[[Goals|p]]"},
      {"[[Plan#Risks]]", "[[Goals#Risks]]"},
      {"![[Plan]]", "![[Goals]]"},
      {"[x](Projects/Plan.md#risks)", "[x](Projects/Goals.md#risks)"},
      {"[x](./projects/plan)", "[x](./Projects/Goals.md)"},
      {"[x](/Projects/Plan.md?v=1)", "[x](/Projects/Goals.md?v=1)"},
      {"[x](///Projects/Plan.md)", "[x](/Projects/Goals.md)"},
      {"[x]( Projects/Pl%61n.md )", "[x](Projects/Goals.md)"},
      {"[x](<Projects/Plan.md> \"Title\")", "[x](<Projects/Goals.md> \"Title\")"},
      {"[x](Plan.md)", std::nullopt},  // Markdown links match by the full path only
      {"[x](../Plan.md)", std::nullopt},
      {"[x](#Plan)", std::nullopt},
      {"[[#Plan]]", std::nullopt},
      {"[[Other]] [x](https://example.com/Projects/Plan.md)", std::nullopt},
      // Several links on one line; the text between them is kept byte for byte.
      {"a [[Plan]] b\t[x](Projects/Plan.md) c ![[plan|p]] d", "a [[Goals]] b\t[x](Projects/Goals.md) c ![[Goals|p]] d"},
  });
}

TEST(LinkRewriteText, TheNameStaysWhenAnotherNoteCarriesIt) {
  const LinkMapping mapping = make_link_mapping("Projects/Plan.md", "Projects/Goals.md", {"goals", "plan"});
  expect_rewrites(mapping, {
      {"[[Plan]]", std::nullopt},
      {"[[Projects/Plan]]", "[[Projects/Goals]]"},
  });
  // In the notes root the name is the full path, so it matches whatever else exists.
  expect_rewrites(make_link_mapping("Plan.md", "Goals.md", {"goals", "plan"}), {{"[[Plan]]", "[[Goals]]"}});
}

TEST(LinkRewriteText, MovingANoteKeepsItsNameLinks) {
  const LinkMapping mapping = make_link_mapping("Old/Plan.md", "New/Plan.md", {"plan"});
  expect_rewrites(mapping, {
      {"[[Old/Plan]]", "[[New/Plan]]"},
      {"[[Plan]]", std::nullopt},
      {"[x](Old/Plan.md)", "[x](New/Plan.md)"},
  });
}

TEST(LinkRewriteText, ChangingOnlyTheCase) {
  const LinkMapping mapping = make_link_mapping("plan.md", "Plan.md", {"plan"});
  expect_rewrites(mapping, {
      {"[x](plan.md)", "[x](Plan.md)"},
      {"[x](Plan.md)", std::nullopt},  // already reads the new path
      {"[[plan]]", "[[Plan]]"},
      {"[[Plan]]", "[[Plan]]"},  // a matching wiki link counts even when it reads the same
  });
}

TEST(LinkRewriteText, NewPathsAreEncodedInMarkdownOnly) {
  const LinkMapping mapping =
      make_link_mapping("Plan.md", "New folder/Plan 1 ^a [b] 100% é.md", {"plan 1 ^a [b] 100% é"});
  expect_rewrites(mapping, {
      {"[x](Plan.md)", "[x](New%20folder/Plan%201%20%5Ea%20%5Bb%5D%20100%25%20%C3%A9.md)"},
      {"[[Plan]]", "[[New folder/Plan 1 ^a [b] 100% é]]"},
  });
}

// A new path that a wiki link cannot hold so that it still leads to the note (a '#' would
// be read as a heading, a '|' as an alias, brackets as another link) turns the wiki link into
// a Markdown link to the note, its alias or its target becoming the text. Only such links
// change form.
TEST(LinkRewriteText, AWikiLinkThatCannotHoldTheNewPathBecomesMarkdown) {
  const struct {
    std::string_view new_rel;
    std::string_view text;
    std::string_view rewritten;
  } cases[] = {
      {"A#B.md", "[[Plan]]", "[A#B](A%23B.md)"},
      {"A#B.md", "see ![[plan|the plan]] now", "see ![the plan](A%23B.md) now"},
      {"A#B.md", "[[Plan#Goals and risks]]", "[A#B#Goals and risks](A%23B.md#Goals%20and%20risks)"},
      {"A#B.md", "[x](Plan.md#goals)", "[x](A%23B.md#goals)"},
      {"Dir/a|b.md", "[[Plan]]", "[Dir/a|b](Dir/a%7Cb.md)"},
      {"x]].md", "[[Plan|[al]ias]]", "[alias](x%5D%5D.md)"},
      {"[x.md", "[[Plan]]", "[x](%5Bx.md)"},
      {"x].md", "[[Plan]]", "[x](x%5D.md)"},
      {"a](b.md", "[[Plan]]", "[a(b](a%5D%28b.md)"},
      // A wiki link whose target stays writable keeps its form byte for byte.
      {"A(B.md", "[[Plan]] [x](Plan.md)", "[[A(B]] [x](A%28B.md)"},
      {"Ideas.md.md", "[[Plan]] [x](Plan.md)", "[[Ideas.md.md]] [x](Ideas.md.md)"},
  };
  for (const auto& c : cases) {
    const LinkMapping mapping = make_link_mapping("Plan.md", c.new_rel, {name_key_of(c.new_rel)});
    EXPECT_EQ(rewrite_note_links(c.text, mapping), std::string(c.rewritten)) << c.new_rel << " " << c.text;
  }
}

// Read as backlinks read them: "[[A#B]]" names the note A#B whole (and was written so by
// earlier versions); only a target that names no note whole is a path and a heading.
TEST(LinkRewriteText, ATargetThatNamesANoteWholeIsNotReadAsAHeading) {
  const LinkMapping renamed = make_link_mapping("A#B.md", "C.md", {"c", "a"}, {"c", "a"});
  expect_rewrites(renamed, {
      {"[[A#B]] [[a#b|x]] [x](A%23B.md)", "[[C]] [[C|x]] [x](C.md)"},
      {"[[A#Goals]]", std::nullopt},  // a heading of the note A
  });
  // The note A is renamed while A#B exists: [[A#B]] is A#B's, [[A#Goals]] A's.
  const LinkMapping other = make_link_mapping("A.md", "D.md", {"d", "a#b"}, {"d", "a#b"});
  expect_rewrites(other, {{"[[A#B]]", std::nullopt}, {"[[A#Goals]]", "[[D#Goals]]"}});
  // In a moved folder the same holds for the notes that are there now.
  const LinkMapping folder = make_link_mapping("Old", "New", {"a#b"}, {"new/a#b"});
  expect_rewrites(folder, {{"[[Old/A#B]]", "[New/A#B](New/A%23B.md)"}, {"[[Old/C#h]]", "[[New/C#h]]"}});
}

// Backlinks read every "[[" of a line, and so does the rewriting: "[[x [[Plan]]" links to
// Plan and is rewritten.
TEST(LinkRewriteText, NestedOpeningsAreReadAsBacklinksReadThem) {
  const LinkMapping mapping = make_link_mapping("Plan.md", "Goals.md", {"goals"});
  expect_rewrites(mapping, {
      {"[[x [[Plan]]", "[[x [[Goals]]"},
      {"[[[[Plan]]", "[[[[Goals]]"},
      {"[[Plan]] [[x [[plan|p]] y", "[[Goals]] [[x [[Goals|p]] y"},
  });
}

TEST(LinkRewriteText, MovingAFolderCutsItsPathByComponents) {
  const LinkMapping mapping = make_link_mapping("Old", "Archive/Old", {"note"});
  expect_rewrites(mapping, {
      {"[x](Old/Sub/My%20Note.md)", "[x](Archive/Old/Sub/My%20Note.md)"},
      {"[[Old/Sub/Note]]", "[[Archive/Old/Sub/Note]]"},
      {"[[old/sub/note.md#h|a]]", "[[Archive/Old/sub/note#h|a]]"},
      {"[x](Old/)", "[x](Archive/Old/)"},
      {"[[Old]]", std::nullopt},
      {"[x](Old)", std::nullopt},
      {"[x](Older/x.md)", std::nullopt},
      {"[x](../Old/x.md)", std::nullopt},
      // The prefix is cut after the same normalisation the note key applies, not by a length.
      {"[x](///Old/x.md)", "[x](/Archive/Old/x.md)"},
      {"[x](./Old/x.md)", "[x](./Archive/Old/x.md)"},
      {"[x](././Old//x.md)", "[x](./Archive/Old//x.md)"},
      {"[x](%4Fld/x.md)", "[x](Archive/Old/x.md)"},
  });
  // A trailing separator or "." pieces in the old rel name the same folder.
  expect_rewrites(make_link_mapping("./Old/", "Archive/Old", {}), {{"[[Old/x]]", "[[Archive/Old/x]]"}});
}

// U+0130 lower-cases to two code points (three bytes for two), so a cut measured on the
// lower-cased key would take too much of the original path.
TEST(LinkRewriteText, FolderNamesWhoseLowerCaseHasAnotherLength) {
  const LinkMapping mapping = make_link_mapping("\u0130deas/Sub", "Archive/Sub", {});
  expect_rewrites(mapping, {
      {"[[\u0130deas/Sub/Plan]]", "[[Archive/Sub/Plan]]"},
      {"[[i\u0307deas/sub/Plan]]", "[[Archive/Sub/Plan]]"},
      {"[x](\u0130deas/Sub/Plan.md)", "[x](Archive/Sub/Plan.md)"},
      {"[x](%C4%B0deas/Sub/A/B.md)", "[x](Archive/Sub/A/B.md)"},
  });
  expect_rewrites(make_link_mapping("\u0130deas", "Archive/\u0130deas", {}), {
      {"[x](\u0130deas/Plan.md)", "[x](Archive/%C4%B0deas/Plan.md)"},
      {"[[\u0130deas/x]]", "[[Archive/\u0130deas/x]]"},
  });
}

// Backlinks count the links of front matter and code, and the lines they read: the rewriting
// reads the same, so a link that counted as a backlink still leads to the note afterwards.
TEST(LinkRewriteText, FrontMatterAndCodeAreRewrittenLineByLine) {
  const LinkMapping mapping = make_link_mapping("Plan.md", "Goals.md", {"goals"});
  expect_rewrites(mapping, {
      {"---\nsee: [[Plan]]\n---\n[[Plan]]", "---\nsee: [[Goals]]\n---\n[[Goals]]"},
      {"```\n[[Plan]] [x](Plan.md)\n```\n`[[Plan]]`", "```\n[[Goals]] [x](Goals.md)\n```\n`[[Goals]]`"},
      // A link cut by a line end is no link, for backlinks and here alike.
      {"[x](Plan.md\n)", std::nullopt},
      {"[[Plan\n]]", std::nullopt},
      // A destination left open on one line hides nothing on the next.
      {"[x](open\n[y](Plan.md)\r\n", "[x](open\n[y](Goals.md)\r\n"},
  });
}

TEST(LinkRewriteText, InterleavedLinksAreNeverEditedTwice) {
  // The wiki link sits inside the Markdown destination; both match. The later one (by start)
  // is applied and the overlapping one is left out.
  const LinkMapping mapping = make_link_mapping("Old", "Archive/Old", {});
  expect_rewrites(mapping, {{"[a](Old/a[[Old/b]])", "[a](Old/a[[Archive/Old/b]])"}});
}

// Growth with the line's length: bench/long_lines_bench.cpp.
TEST(LinkRewriteText, LongLinesOfOpeningsAndManyLinks) {
  const LinkMapping mapping = make_link_mapping("Plan.md", "Goals.md", {"goals"});
  EXPECT_EQ(rewrite_note_links(std::string(100'000, '['), mapping), std::nullopt);
  EXPECT_EQ(rewrite_note_links("](" + std::string(100'000, '('), mapping), std::nullopt);

  std::string many;
  std::string expected;
  for (int i = 0; i < 5'000; ++i) {
    many += "[[Plan]] [x](Plan.md) ";
    expected += "[[Goals]] [x](Goals.md) ";
  }
  EXPECT_EQ(rewrite_note_links(many, mapping), expected);
}

// --- On disk -------------------------------------------------------------------------------

class LinkRewriteVault : public ::testing::Test {
 protected:
  fs::path note(std::string_view rel) const { return dir_.path() / "notes" / rel; }
  void put(std::string_view rel, std::string_view text) const { test::write_file(note(rel), text); }
  std::string text(std::string_view rel) const { return platform::read_file(note(rel)).value(); }
  ino_t inode(std::string_view rel) const {
    struct stat st {};
    EXPECT_EQ(::stat(note(rel).c_str(), &st), 0);
    return st.st_ino;
  }
  const fs::path& root() const { return dir_.path(); }
  // The write lock the caller of rewrite_links_after_move holds.
  vault_store::VaultWriteLock lock() const { return vault_store::VaultWriteLock::acquire(root()).value(); }

 private:
  test::TempDir dir_;
};

TEST_F(LinkRewriteVault, RenamingANoteRewritesTheNotesThatLinkToIt) {
  // The note is already at its new place, linking to itself under its old name.
  put("Projects/Goals.md", "self: [[Plan]]\n");
  put("b.md", "[x](Projects/Plan.md) and [[Plan#Risks|r]]\n");
  put("Zeta/c.md", "---\nup: [[Plan]]\n---\n![[projects/plan]]\n");
  put("A.md", "nothing here\n");
  put(".hidden/x.md", "[[Plan]]\n");
  put("Plan.txt", "[[Plan]]\n");
  put("bad.md", "[[Plan]] \xff\n");
  ASSERT_EQ(::chmod(note("b.md").c_str(), 0600), 0);
  const ino_t untouched = inode("A.md");
  const ino_t before = inode("b.md");

  const Result<LinkRewrites> done = rewrite_links_after_move(lock(), root(), "Projects/Plan.md", "Projects/Goals.md");
  ASSERT_TRUE(done.has_value()) << done.error();
  EXPECT_EQ(done->rewrites, (std::vector<PathChange>{{"Projects/Plan.md", "Projects/Goals.md"}}));
  // Byte order of rels: upper case before lower case.
  EXPECT_EQ(done->files, (std::vector<std::string>{"Projects/Goals.md", "Zeta/c.md", "b.md"}));

  EXPECT_EQ(text("Projects/Goals.md"), "self: [[Goals]]\n");
  EXPECT_EQ(text("b.md"), "[x](Projects/Goals.md) and [[Goals#Risks|r]]\n");
  EXPECT_EQ(text("Zeta/c.md"), "---\nup: [[Goals]]\n---\n![[Projects/Goals]]\n");
  EXPECT_EQ(text(".hidden/x.md"), "[[Plan]]\n");
  EXPECT_EQ(text("Plan.txt"), "[[Plan]]\n");
  EXPECT_EQ(text("bad.md"), "[[Plan]] \xff\n");
  EXPECT_EQ(inode("A.md"), untouched);

  // Written by replacing the file, not by truncating it in place; its mode is kept.
  EXPECT_NE(inode("b.md"), before);
  struct stat st {};
  ASSERT_EQ(::stat(note("b.md").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  for (const auto& entry : fs::directory_iterator(note(""))) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
  }
}

TEST_F(LinkRewriteVault, SamePathOrOnlyTheExtensionsCaseDoesNothing) {
  put("Plan.MD", "x");
  put("a.md", "[[Plan]] [x](Plan.md)");
  const ino_t before = inode("a.md");
  for (const auto& [from, to] : {std::pair{"Plan.md", "Plan.md"}, std::pair{"Plan.md", "Plan.MD"}}) {
    const Result<LinkRewrites> done = rewrite_links_after_move(lock(), root(), from, to);
    ASSERT_TRUE(done.has_value());
    EXPECT_TRUE(done->rewrites.empty());
    EXPECT_TRUE(done->files.empty());
  }
  EXPECT_EQ(inode("a.md"), before);
}

TEST_F(LinkRewriteVault, ANoteWhoseLinksAlreadyReadTheNewPathIsNotWritten) {
  put("Plan.md", "");
  put("a.md", "[x](Plan.md)");
  put("b.md", "[[Plan]]");
  const ino_t before = inode("a.md");
  const Result<LinkRewrites> done = rewrite_links_after_move(lock(), root(), "plan.md", "Plan.md");
  ASSERT_TRUE(done.has_value());
  EXPECT_EQ(done->files, (std::vector<std::string>{"b.md"}));
  EXPECT_EQ(inode("a.md"), before);
  EXPECT_EQ(text("b.md"), "[[Plan]]");
}

TEST_F(LinkRewriteVault, MovingAFolderListsEveryMovedNoteByItsOldPath) {
  put("Archive/Old/a.md", "[[Old/Sub/My Note]]");
  put("Archive/Old/Sub/My Note.md", "[x](../a.md)");
  put("Archive/Old/.h.md", "");
  put("Archive/Old/img.png", "");
  put("index.md", "[x](Old/Sub/My%20Note.md) [x](Old/a.md#top) [[Old]]\n");

  const Result<LinkRewrites> done = rewrite_links_after_move(lock(), root(), "Old", "Archive/Old");
  ASSERT_TRUE(done.has_value()) << done.error();
  // "Old/Sub/..." before "Old/a.md": byte order puts 'S' before 'a'.
  EXPECT_EQ(done->rewrites, (std::vector<PathChange>{{"Old/Sub/My Note.md", "Archive/Old/Sub/My Note.md"},
                                                    {"Old/a.md", "Archive/Old/a.md"}}));
  EXPECT_EQ(done->files, (std::vector<std::string>{"Archive/Old/a.md", "index.md"}));
  EXPECT_EQ(text("Archive/Old/a.md"), "[[Archive/Old/Sub/My Note]]");
  EXPECT_EQ(text("Archive/Old/Sub/My Note.md"), "[x](../a.md)");
  EXPECT_EQ(text("index.md"), "[x](Archive/Old/Sub/My%20Note.md) [x](Archive/Old/a.md#top) [[Old]]\n");
}

TEST_F(LinkRewriteVault, ANoteReachedThroughALinkStaysALink) {
  put("Goals.md", "");
  test::write_file(root() / "elsewhere" / "real.md", "[[Plan]]");
  fs::create_symlink(root() / "elsewhere" / "real.md", note("linked.md"));

  const Result<LinkRewrites> done = rewrite_links_after_move(lock(), root(), "Plan.md", "Goals.md");
  ASSERT_TRUE(done.has_value()) << done.error();
  EXPECT_EQ(done->files, (std::vector<std::string>{"linked.md"}));
  EXPECT_TRUE(fs::is_symlink(note("linked.md")));
  EXPECT_EQ(platform::read_file(root() / "elsewhere" / "real.md").value(), "[[Goals]]");
}

// The walk gathers paths only; each note is read when its turn comes, so a change another
// writer made after the walk is rewritten along with it instead of being overwritten.
TEST_F(LinkRewriteVault, ANoteIsReadWhenItIsRewrittenNotWhenItIsWalked) {
  put("Goals.md", "");
  put("a.md", "[[Plan]]\n");
  Result<RewriteNotes> walked = collect_notes_for_rewrite(root());
  ASSERT_TRUE(walked.has_value());
  EXPECT_EQ(walked->name_keys, (NameKeys{"a", "goals"}));

  put("a.md", "[[Plan]]\nadded by someone else [x](Plan.md)\n");
  const LinkMapping mapping = make_link_mapping("Plan.md", "Goals.md", walked->name_keys);
  for (const RewriteNote& found : walked->notes) {
    ASSERT_TRUE(rewrite_note_file(found.path, mapping).has_value());
  }
  EXPECT_EQ(text("a.md"), "[[Goals]]\nadded by someone else [x](Goals.md)\n");
}

TEST_F(LinkRewriteVault, AFailedWriteEndsTheOperation) {
  const std::string big = "[[Plan]]\n" + std::string(8192, 'x');
  put("Goals.md", "");
  put("a.md", "[[Plan]]");
  put("m.md", big);
  put("z.md", "[[Plan]]");

  Result<LinkRewrites> done;
  {
    const test::FileSizeLimit limit(4096);
    done = rewrite_links_after_move(lock(), root(), "Plan.md", "Goals.md");
  }
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(done.error().kind(), AppError::Kind::Io);
  EXPECT_EQ(done.error().message(), AppError::io_errno(EFBIG).message());
  EXPECT_TRUE(done.error().message().starts_with("io error: ")) << done.error();
  // Notes before the failing one stay rewritten, later ones are not touched.
  EXPECT_EQ(text("a.md"), "[[Goals]]");
  EXPECT_EQ(text("m.md"), big);
  EXPECT_EQ(text("z.md"), "[[Plan]]");
}

}  // namespace
}  // namespace tamsel
