/*
 * Runs real imports in a temporary directory and compares the resulting vault, held as a map from
 * relative path to bytes, with the expected one. The fixture seeds a vault that already holds a
 * note and an asset, a test fills a source folder beside it, and vault_files takes the picture
 * before or after. Comparing whole maps catches a stray or altered file as well as a missing one.
 * The last test checks the name and path helpers alone, without the disk.
 */
#include "documents/import/folder_import.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>

#include "test_util.h"

namespace tamsel::documents {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

// The vault and the source are siblings, since a source that overlaps the vault is refused. A test
// gets a fixture object of its own, so names taken by one test do not shift the numbering in
// another.
class FolderImport : public ::testing::Test {
 protected:
  FolderImport() {
    test::write_file(vault() / "notes" / "existing.md", "keep [[Note]]");
    // The capitals matter: a.png must collide with this name although the case differs, so the
    // first new asset becomes a-2.png.
    test::write_file(vault() / ".tamsel" / "assets" / "A.PNG", "old");
  }
  fs::path vault() const { return dir_.path() / "vault"; }
  fs::path src() const { return dir_.path() / "Src"; }
  void put(const std::string& rel, std::string_view content) { test::write_file(src() / rel, content); }
  Files vault_files() const { return test::files_under(vault()); }

  test::TempDir dir_;
};

TEST_F(FolderImport, RebuildsTheTreeWithLinksAssetsAndOtherFiles) {
  put("Note.md",
      "See [[Other Note]] and ![[photo.png]] and [x](Sub/Other%20Note.md) [[Missing]] ![[a.png]]\n"
      "`[[Other Note]]`\n");
  put("Note.markdown", "plain");
  put("Note 2.md", "literal");
  // [[note 3]] matches no source file; it is the name Note.md receives in the import. New names
  // thus take part in the link lookup, without regard to case.
  put("Sub/Other Note.md", "back to [[Note]] ![x](../img/a.png) [[Note 2]] [[note 3]]");
  // Two images share a name. "Sub" sorts before "img" in byte order, so this one becomes a-2.png
  // and the other a-3.png, and the bare ![[a.png]] in Note.md goes to this one.
  put("Sub/a.png", "A2");
  put("img/a.png", "A1");
  put("my photo (1).png", "P");
  put("Attachments/report.pdf", "PDF");
  put("a b.md", "one");
  // The colon becomes a space, which gives "a b", already taken by the note above; this one ends
  // as "a b 2.md".
  put("a:b.md", "two");
  // The length is passed because the text holds zero bytes, at which a plain literal would end.
  // The bytes must arrive unchanged.
  put("utf16.md", std::string("\xFF\xFE[\0[\0", 6));
  put(".obsidian/app.json", "{}");
  put(".trash/old.md", "x");
  put("node_modules/pkg/readme.md", "x");
  put("deep/.git/HEAD", "x");
  // Links lead out of the source: neither is followed.
  test::write_file(dir_.path() / "outside" / "secret.md", "secret");
  fs::create_symlink(dir_.path() / "outside" / "secret.md", src() / "link.md");
  fs::create_symlink(dir_.path() / "outside", src() / "linked");
  // A pipe would never end reading; it is no file to import.
  ASSERT_EQ(::mkfifo((src() / "pipe.md").c_str(), 0600), 0);

  const Result<ImportReport> report = import_folder(vault(), src().string(), SourceKind::Obsidian);
  ASSERT_TRUE(report) << report.error();
  // Seven notes, three images and one other file make eleven, the size of the expected map without
  // the two files the fixture seeded.
  EXPECT_EQ(*report, (ImportReport{"Src", 7, 3, 1, 2}));
  const Files expected{
      {".tamsel/assets/A.PNG", "old"},
      {".tamsel/assets/a-2.png", "A2"},
      {".tamsel/assets/a-3.png", "A1"},
      {".tamsel/assets/my-photo--1-.png", "P"},
      {"notes/existing.md", "keep [[Note]]"},
      {"notes/Src/Attachments/report.pdf", "PDF"},
      // Sorted, "Note 2.md" comes first and keeps its name, "Note.markdown" takes "Note", and
      // the second "Note" skips the taken "Note 2".
      {"notes/Src/Note 2.md", "literal"},
      {"notes/Src/Note.md", "plain"},
      {"notes/Src/Note 3.md",
       "See [Other Note](Src/Sub/Other%20Note.md) and ![[photo.png]] and [x](Src/Sub/Other%20Note.md) "
       "[[Missing]] ![](.tamsel/assets/a-2.png)\n"
       "`[[Other Note]]`\n"},
      {"notes/Src/Sub/Other Note.md",
       "back to [Note](Src/Note.md) ![x](.tamsel/assets/a-3.png) [Note 2](Src/Note%202.md) "
       "[Note 3](Src/Note%203.md)"},
      {"notes/Src/a b.md", "one"},
      {"notes/Src/a b 2.md", "two"},
      {"notes/Src/utf16.md", std::string("\xFF\xFE[\0[\0", 6)},
  };
  EXPECT_EQ(vault_files(), expected);
}

TEST_F(FolderImport, ASecondImportLandsBesideTheFirst) {
  put("Plan.md", "![[pic.png]]");
  put("pic.png", "P");
  ASSERT_TRUE(import_folder(vault(), src().string(), SourceKind::Markdown));
  const Files first = vault_files();
  const Result<ImportReport> second = import_folder(vault(), src().string(), SourceKind::Markdown);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(*second, (ImportReport{"Src 2", 1, 1, 0, 0}));
  Files expected = first;
  // The link follows the image's new name, so each copy of the note points at the asset imported
  // with it.
  expected["notes/Src 2/Plan.md"] = "![](.tamsel/assets/pic-2.png)";
  expected[".tamsel/assets/pic-2.png"] = "P";
  EXPECT_EQ(vault_files(), expected);
  EXPECT_EQ(first.at("notes/Src/Plan.md"), "![](.tamsel/assets/pic.png)");

  const Result<ImportReport> writer = import_folder(vault(), src().string(), SourceKind::IaWriter);
  ASSERT_TRUE(writer);
  EXPECT_EQ(writer->folder, "iA Writer");
}

TEST_F(FolderImport, LogseqGraphs) {
  const fs::path graph = dir_.path() / "Graph";
  const auto put_graph = [&](const std::string& rel, std::string_view text) { test::write_file(graph / rel, text); };
  put_graph("logseq/config.edn", "{}");
  put_graph("logseq/bak/old.md", "old");
  put_graph("journals/2024_01_31.md", "- day\n");
  // Both "___" here and "%2F" in the next name turn into a folder separator, and the page moves
  // out of pages: Area/Topic.md and a/b.md.
  put_graph("pages/Area___Topic.md", "title:: Topic\n- a\n");
  put_graph("pages/a%2Fb.md", "- b\n");
  // Nothing follows the separator, so the last part is empty and the note is called Untitled, in
  // folder x.
  put_graph("pages/x___.md", "- x\n");
  put_graph("pages/sub/x.md", "- deeper\n");
  put_graph("pages/Project.md",
            "type:: [[Area/Topic]]\n- item\n  - child [[a/b]]\n    key:: value\n\t- [[Untitled]] [[2024-01-31]]\n");

  const Result<ImportReport> report = import_folder(vault(), graph.string(), SourceKind::Logseq);
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ(*report, (ImportReport{"Graph", 6, 0, 0, 0}));
  // Not const, because operator[] below inserts an empty text for a missing path, which then fails
  // the comparison under that path's name.
  Files files = vault_files();
  const Files expected{
      {"notes/Graph/journals/2024-01-31.md", "- day\n"},
      {"notes/Graph/Area/Topic.md", "title:: Topic\n- a\n"},
      {"notes/Graph/a/b.md", "- b\n"},
      {"notes/Graph/x/Untitled.md", "- x\n"},
      {"notes/Graph/pages/sub/x.md", "- deeper\n"},
      {"notes/Graph/Project.md",
       "type:: [Topic](Graph/Area/Topic.md)\n- item\n  - child [b](Graph/a/b.md)\n    key:: value\n"
       "\t- [Untitled](Graph/x/Untitled.md) [2024-01-31](Graph/journals/2024-01-31.md)\n"},
  };
  for (const auto& [rel, text] : expected) EXPECT_EQ(files[rel], text) << rel;

  // Only a Logseq graph keeps its own "logseq" folder out.
  const Result<ImportReport> plain = import_folder(vault(), graph.string(), SourceKind::Markdown);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->notes, 7u);
  EXPECT_EQ(vault_files()["notes/Graph 2/pages/Area___Topic.md"], "title:: Topic\n- a\n");
}

TEST_F(FolderImport, RefusalsComeInOrderAndWriteNothing) {
  put("only.png", "P");
  put("doc.pdf", "D");
  test::write_file(dir_.path() / "file.md", "f");
  // The link lies outside the vault but leads into it, so its refusal shows that the path is
  // resolved before it is compared.
  fs::create_symlink(vault() / "notes", dir_.path() / "into-vault");
  const Files before = vault_files();
  const std::string missing = (dir_.path() / "missing").string();
  const struct {
    std::string path;
    AppError error;
  } cases[] = {
      {missing, AppError::not_found(missing)},
      {"", AppError::not_found("")},
      {(dir_.path() / "file.md").string(), AppError::invalid_input((dir_.path() / "file.md").string() + " is not a folder")},
      {vault().string(), AppError::invalid_input("choose a folder outside this vault, and not one that holds it")},
      {(vault() / "notes").string(), AppError::invalid_input("choose a folder outside this vault, and not one that holds it")},
      {(dir_.path() / "into-vault").string(), AppError::invalid_input("choose a folder outside this vault, and not one that holds it")},
      {dir_.path().string(), AppError::invalid_input("choose a folder outside this vault, and not one that holds it")},
      {src().string() + "/./", AppError::invalid_input("no Markdown notes in " + src().string())},
  };
  // The last case adds "/./" to the source, yet its message names the folder without it; a path
  // that cannot be resolved is reported just as it was given.
  for (const auto& c : cases) {
    const Result<ImportReport> got = import_folder(vault(), c.path, SourceKind::Markdown);
    ASSERT_FALSE(got) << c.path;
    EXPECT_EQ(got.error(), c.error) << c.path;
  }
  EXPECT_EQ(vault_files(), before);
  EXPECT_FALSE(fs::exists(vault() / "notes" / "Src"));

  // Only a Markdown file in a folder the walk skips counts as none.
  put("node_modules/x.md", "x");
  const Result<ImportReport> hidden = import_folder(vault(), src().string(), SourceKind::Markdown);
  ASSERT_FALSE(hidden);
  EXPECT_EQ(hidden.error(), AppError::invalid_input("no Markdown notes in " + src().string()));
}

TEST(ImportPaths, MarkdownNamesAndLexicalNormalisation) {
  for (const char* name : {"a.md", "A.MD", "x.Markdown", ".md"}) EXPECT_TRUE(is_markdown_file_name(name)) << name;
  for (const char* name : {"a.mdx", "a.md.txt", "md", "a.markdow"}) EXPECT_FALSE(is_markdown_file_name(name)) << name;
  // The ".." drops "b", and the doubled and trailing slashes leave no empty component behind.
  EXPECT_EQ(normalize_path_lexically("/a/./b/../c//d/"), fs::path("/a/c/d"));
  EXPECT_EQ(normalize_path_lexically("/../a"), fs::path("/a"));
  // The second ".." finds nothing left to drop and vanishes, so the result does not climb above
  // its start.
  EXPECT_EQ(normalize_path_lexically("a/../../b"), fs::path("b"));
}

}  // namespace
}  // namespace tamsel::documents
