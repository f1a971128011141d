#include "vault_store/walk.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "vault_store/vault_filters.h"
#include "test_util.h"
#include "vault_store/layout.h"
#include "vault_store/note_scan.h"
#include "vault_store/paths.h"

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

// A vault whose links lead in and out: a folder link that stays inside, one to a folder
// outside that holds a link back in, note links inside, outside and dangling, a link to
// the vault root (whose notes folder the walk does not enter again), and a relative note
// link reached through a folder link.
class VaultLayoutCheckedWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    test::write_file(notes() / "Plan.md", "");
    test::write_file(notes() / "sub" / "x.md", "");
    test::write_file(notes() / "sub" / "deep" / "y.md", "");
    test::write_file(outside() / "o.md", "");
    test::write_file(outside() / "more" / "p.md", "");
    fs::create_directory_symlink(notes() / "sub", notes() / "inner");
    fs::create_directory_symlink(outside(), notes() / "out");
    fs::create_directory_symlink(notes() / "sub" / "deep", outside() / "back");
    fs::create_symlink(notes() / "sub" / "x.md", notes() / "alias.md");
    fs::create_symlink(outside() / "o.md", notes() / "leak.md");
    fs::create_symlink(outside() / "gone.md", notes() / "dangling.md");
    fs::create_directory_symlink(root(), notes() / "root");
    fs::create_symlink("../Plan.md", notes() / "sub" / "up.md");
  }
  fs::path root() const { return tmp_.path() / "vault"; }
  fs::path notes() const { return root() / "notes"; }
  fs::path outside() const { return tmp_.path() / "outside"; }

  // Every note the checked walk meets, with its standing.
  std::map<std::string, bool> checked() const {
    std::map<std::string, bool> out;
    walk_notes_checked(root(), [&](const WalkedNote& n) { out.emplace(n.rel, n.inside); });
    return out;
  }

  test::TempDir tmp_;
};

TEST_F(VaultLayoutCheckedWalk, EachNoteStandsAsTheVaultCheckJudgesIt) {
  const std::map<std::string, bool> seen = checked();
  // The same notes as the plain walk, each judged as resolve_in_vault judges its rel.
  EXPECT_EQ(seen.size(), walk(root()).size());
  for (const auto& [rel, inside] : seen) EXPECT_EQ(inside, is_inside_vault(root(), rel)) << rel;
  EXPECT_EQ(seen, (std::map<std::string, bool>{{"Plan.md", true},
                                               {"alias.md", true},
                                               {"inner/deep/y.md", true},
                                               {"inner/up.md", true},
                                               {"inner/x.md", true},
                                               {"leak.md", false},
                                               {"out/back/y.md", true},
                                               {"out/more/p.md", false},
                                               {"out/o.md", false},
                                               {"sub/deep/y.md", true},
                                               {"sub/up.md", true},
                                               {"sub/x.md", true}}));
}

TEST_F(VaultLayoutCheckedWalk, ANameThatIsNotUtf8IsNoWayOut) {
  // Its rel names no entry (the bytes become U+FFFD), so the rel alone would pass the check.
  fs::create_symlink(outside() / "o.md", notes() / "\xff.md");
  fs::create_directory_symlink(outside(), notes() / "\xfe");
  const std::map<std::string, bool> seen = checked();
  EXPECT_EQ(seen.at("\xEF\xBF\xBD.md"), false);
  EXPECT_EQ(seen.at("\xEF\xBF\xBD/o.md"), false);
  EXPECT_TRUE(is_inside_vault(root(), "\xEF\xBF\xBD.md")) << "what the rel alone would say";
}

TEST_F(VaultLayoutCheckedWalk, TheTreeForAgentsIsTheTreeWithoutWhatLiesOutside) {
  Result<std::vector<TreeNode>> all = list_note_tree(root());
  ASSERT_TRUE(all) << all.error();
  retain_nodes_inside_vault(root(), *all);
  const Result<std::vector<TreeNode>> inside = list_note_tree_inside_vault(root());
  ASSERT_TRUE(inside) << inside.error();
  EXPECT_EQ(*inside, *all);
  // "out" goes with all it holds, its link back in too, and so does "root".
  std::vector<std::string> top;
  for (const TreeNode& n : *inside) top.push_back(n.rel);
  EXPECT_EQ(top, (std::vector<std::string>{"inner", "sub", "alias.md", "Plan.md"}));

  fs::remove_all(notes());
  EXPECT_EQ(list_note_tree_inside_vault(root()).error().kind(), AppError::Kind::VaultMissing);
}

TEST_F(VaultLayoutCheckedWalk, TheNotesForAgentsAreTheInsideOnes) {
  std::vector<std::string> rels;
  for (const NoteFile& n : list_notes_inside_vault(root())) rels.push_back(n.rel);
  std::vector<std::string> expected;
  for (const NoteFile& n : list_notes(root())) {
    if (is_inside_vault(root(), n.rel)) expected.push_back(n.rel);
  }
  EXPECT_EQ(rels, expected) << "in walk order";
  EXPECT_EQ(rels.size(), 9u);
}

}  // namespace
}  // namespace tamsel::vault_store
