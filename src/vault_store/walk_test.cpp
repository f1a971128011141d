#include "vault_store/walk.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "test_util.h"

namespace tamsel::vault_store {
namespace {
namespace fs = std::filesystem;

using Visits = std::vector<std::pair<std::string, std::string>>;  // rel, path relative to notes

Visits walk(const fs::path& root) {
  Visits out;
  walk_notes(root, [&](const fs::path& path, const std::string& rel) {
    out.emplace_back(rel, path.lexically_relative(root / "notes").string());
  });
  std::ranges::sort(out);
  return out;
}

TEST(VaultLayoutWalk, NoteNames) {
  for (std::string_view name : {"Plan.md", "a.b.md", "x..md", "Meeting 10:30.md"}) {
    EXPECT_TRUE(has_note_extension(name)) << name;
  }
  for (std::string_view name : {"Plan.MD", "Plan.mdx", "Plan", ".md", "md", "Plan.md.txt"}) {
    EXPECT_FALSE(has_note_extension(name)) << name;
  }
  for (std::string_view name : {".obsidian", ".hidden.md", "a\\b.md", "\\"}) {
    EXPECT_TRUE(is_walk_hidden_name(name)) << name;
  }
  for (std::string_view name : {"Plan.md", "a.", "", "x.hidden"}) EXPECT_FALSE(is_walk_hidden_name(name)) << name;
}

TEST(VaultLayoutWalk, VisitsNotesWithTheirRels) {
  test::TempDir tmp;
  const fs::path notes = tmp.path() / "notes";
  test::write_file(notes / "Plan.md", "");
  test::write_file(notes / "Plan.MD", "");
  test::write_file(notes / "image.png", "");
  test::write_file(notes / ".hidden.md", "");
  test::write_file(notes / ".obsidian" / "in.md", "");
  test::write_file(notes / "a\\b.md", "");
  test::write_file(notes / "Projects" / "Deep" / "Idea.md", "");
  test::write_file(notes / "Projects" / "Deep" / "\xff.md", "");
  fs::create_directories(notes / "Folder.md");  // a folder, not a note
  ASSERT_EQ(::mkfifo((notes / "pipe.md").c_str(), 0644), 0);
  fs::create_symlink(notes / "Plan.md", notes / "Alias.md");
  fs::create_symlink(notes / "gone.md", notes / "Dangling.md");

  EXPECT_EQ(walk(tmp.path()), (Visits{{"Alias.md", "Alias.md"},
                                      {"Plan.md", "Plan.md"},
                                      {"Projects/Deep/Idea.md", "Projects/Deep/Idea.md"},
                                      {"Projects/Deep/\xEF\xBF\xBD.md", "Projects/Deep/\xff.md"}}));
}

TEST(VaultLayoutWalk, FolderLinksAreWalkedButCyclesAreNotEntered) {
  test::TempDir tmp;
  const fs::path notes = tmp.path() / "notes";
  test::write_file(notes / "a" / "x.md", "");
  test::write_file(tmp.path() / "outside" / "o.md", "");
  fs::create_directory_symlink(notes / "a", notes / "b");               // a second way into a
  fs::create_directory_symlink(notes, notes / "a" / "up");              // back to the notes folder
  fs::create_directory_symlink(notes / "a", notes / "a" / "self");      // back to its own folder
  fs::create_directory_symlink(tmp.path() / "outside", notes / "out");  // a folder elsewhere

  // b is the same folder as a, reached beside it rather than from inside it: walked again.
  EXPECT_EQ(walk(tmp.path()), (Visits{{"a/x.md", "a/x.md"}, {"b/x.md", "b/x.md"}, {"out/o.md", "out/o.md"}}));
}

TEST(VaultLayoutWalk, ListingOrderInterleavesFilesAndFolders) {
  test::TempDir tmp;
  const fs::path notes = tmp.path() / "notes";
  test::write_file(notes / "one.md", "");
  test::write_file(notes / "sub" / "two.md", "");
  test::write_file(notes / "three.md", "");

  // The walk descends where the listing meets the folder: sub's note comes right after the
  // entries listed before "sub" and before those listed after it.
  std::vector<std::string> listed;
  for (const fs::directory_entry& e : fs::directory_iterator(notes)) listed.push_back(e.path().filename().string());
  std::vector<std::string> expected;
  for (const std::string& name : listed) expected.push_back(name == "sub" ? "sub/two.md" : name);

  std::vector<std::string> seen;
  walk_notes(tmp.path(), [&](const fs::path&, const std::string& rel) { seen.push_back(rel); });
  EXPECT_EQ(seen, expected);
}

TEST(VaultLayoutWalk, MissingNotesFolderVisitsNothing) {
  test::TempDir tmp;
  EXPECT_TRUE(walk(tmp.path()).empty());
  std::vector<std::string> seen;
  walk_notes_in(tmp.path() / "notes" / "x", "x", [&](const fs::path&, const std::string& rel) { seen.push_back(rel); });
  EXPECT_TRUE(seen.empty());
}

TEST(VaultLayoutWalk, WalkUnderAFolderPrefixesItsRel) {
  test::TempDir tmp;
  test::write_file(tmp.path() / "notes" / "P" / "Q" / "n.md", "");
  std::vector<std::string> seen;
  walk_notes_in(tmp.path() / "notes" / "P", "P", [&](const fs::path&, const std::string& rel) { seen.push_back(rel); });
  EXPECT_EQ(seen, std::vector<std::string>{"P/Q/n.md"});
}

}  // namespace
}  // namespace tamsel::vault_store
