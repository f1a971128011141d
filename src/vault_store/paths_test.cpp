/*
 * Checks the rel and name rules in two ways. Splitting, joining, comparing and sanitizing work on
 * text alone, so those tests use invented roots such as "/vault" and need no files. The link check
 * and the search for a free name ask the disk, so their tests go through fixtures that own a
 * temporary folder and fill it with real entries and links. Googletest builds a new fixture object
 * for each test, so entries that one test adds or removes do not carry over to the next.
 */
#include "vault_store/paths.h"

#include <gtest/gtest.h>

#include "test_util.h"

namespace tamsel::vault_store {
namespace {
namespace fs = std::filesystem;

using Pieces = std::vector<std::string_view>;

TEST(VaultPathsSplit, SeparatorsAndEmptyPieces) {
  EXPECT_EQ(split_rel(""), Pieces{});
  EXPECT_EQ(split_rel("/"), Pieces{});
  EXPECT_EQ(split_rel("Plan.md"), Pieces{"Plan.md"});
  // The extra parentheses keep the macro from splitting the braced list at its commas.
  EXPECT_EQ(split_rel("a\\./b//"), (Pieces{"a", ".", "b"}));
  // ".." has to survive the split, because resolve_rel looks for it among these pieces to refuse
  // the rel.
  EXPECT_EQ(split_rel("\\\\a/../b\\c.md"), (Pieces{"a", "..", "b", "c.md"}));
}

TEST(VaultPathsWithin, ComponentByComponent) {
  EXPECT_TRUE(path_within("/v/notes", "/v/notes"));
  EXPECT_TRUE(path_within("/v/notes/a/b.md", "/v/notes/"));
  EXPECT_TRUE(path_within("/v//notes/./a", "/v/notes"));
  // Whole components are compared, so "notes2" does not match "notes" although the text of one
  // path begins with the other.
  EXPECT_FALSE(path_within("/v/notes2/a.md", "/v/notes"));
  // Three components ("/", "v", "notes") cannot be a leading part of two. path_within returns on
  // the sizes first, which also keeps std::equal from reading past the end of the shorter list.
  EXPECT_FALSE(path_within("/v", "/v/notes"));
  EXPECT_FALSE(path_within("/v/Notes/a.md", "/v/notes"));
}

TEST(VaultPathsResolveRel, AcceptedRelsAreJoinedAsGiven) {
  const fs::path root = "/vault";
  struct Case {
    std::string_view rel;
    std::string_view path;
  };
  // "Meeting 10:30.md" passes because a drive prefix needs its colon as the second character, and
  // "...md" passes because a piece must be exactly ".." to count as a parent.
  const Case cases[] = {
      {"", "/vault/notes"},
      {".", "/vault/notes/."},
      {"Plan.md", "/vault/notes/Plan.md"},
      {"a/./b.md", "/vault/notes/a/./b.md"},
      {"./a.md", "/vault/notes/./a.md"},
      {"a//b/", "/vault/notes/a//b/"},
      {"Projects\\Plan.md", "/vault/notes/Projects/Plan.md"},
      {"Meeting 10:30.md", "/vault/notes/Meeting 10:30.md"},
      {"...md", "/vault/notes/...md"},
  };
  for (const Case& c : cases) {
    const Result<fs::path> path = resolve_rel(root, c.rel);
    ASSERT_TRUE(path.has_value()) << c.rel << ": " << path.error();
    // Compared as text: fs::path equality goes by components and would take "a//b/" and "a/b/" for
    // the same path, hiding a change in how the rel was joined.
    EXPECT_EQ(path->native(), c.path) << c.rel;
  }
}

TEST(VaultPathsResolveRel, RootsPrefixesAndParentsAreRefused) {
  for (std::string_view rel : {"../x.md", "a/../b.md", "a\\..\\b.md", "..", "a/..", "/x.md", "\\x.md",
                               "\\\\server\\share\\x.md", "C:\\x.md", "C:x.md", "c:", "z:/x.md"}) {
    const Result<fs::path> path = resolve_rel("/vault", rel);
    ASSERT_FALSE(path.has_value()) << rel;
    EXPECT_EQ(path.error().kind(), AppError::Kind::InvalidPath) << rel;
    // The message shows backslashes as they were passed, since the refusal comes before they are
    // rewritten to "/".
    EXPECT_EQ(path.error().message(), "invalid path: " + std::string(rel));
  }
}

// A vault with a note, a sub-folder, a link that stays inside, a link to a folder outside
// the vault, a dangling link and a link loop.
class VaultPathsOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    // The files come first because writing them is what brings the notes folder into being, and
    // the links below are placed in it.
    test::write_file(notes() / "Plan.md", "plan");
    test::write_file(notes() / "sub" / "x.md", "x");
    test::write_file(tmp_.path() / "outside" / "secret.md", "secret");
    fs::create_directory_symlink(notes() / "sub", notes() / "inner");
    fs::create_directory_symlink(tmp_.path() / "outside", notes() / "out");
    fs::create_symlink(tmp_.path() / "outside" / "gone.md", notes() / "dangling.md");
    fs::create_symlink(notes() / "loop", notes() / "loop");
  }
  fs::path root() const { return tmp_.path() / "vault"; }
  fs::path notes() const { return root() / "notes"; }

  test::TempDir tmp_;
};

TEST_F(VaultPathsOnDisk, AcceptsEntriesInsideAndNamesNotYetCreated) {
  // "inner/new.md" takes the long way: the link leaves the quick look undecided, the missing file
  // has no canonical path, and its parent "inner" then resolves to notes/sub. "Plan.md/below.md"
  // shows that the check judges where a path lies, not whether an entry could be created there.
  for (std::string_view rel : {"", ".", "Plan.md", "sub/x.md", "sub\\x.md", "inner/x.md", "inner/new.md",
                               "New folder/Sub/Note.md", "Plan.md/below.md"}) {
    const Result<fs::path> path = resolve_in_vault(root(), rel);
    ASSERT_TRUE(path.has_value()) << rel << ": " << path.error();
    // The lexical path comes back, not the canonical one.
    EXPECT_EQ(*path, *resolve_rel(root(), rel)) << rel;
    EXPECT_TRUE(is_inside_vault(root(), rel)) << rel;
  }
}

TEST_F(VaultPathsOnDisk, RefusesWhatLeadsOutsideOrCannotBeResolved) {
  // "out/new/deeper.md" climbs two missing levels before "out" resolves outside. For
  // "dangling.md/x.md" the climb must stop at the link, which exists but does not resolve; going
  // one step further would reach the notes folder and accept the rel.
  for (std::string_view rel : {"out", "out/secret.md", "out/new/deeper.md", "out\\secret.md", "./out/x.md",
                               "dangling.md", "dangling.md/x.md", "loop", "loop/x.md"}) {
    // The lexical check alone lets them through.
    ASSERT_TRUE(resolve_rel(root(), rel).has_value()) << rel;
    const Result<fs::path> path = resolve_in_vault(root(), rel);
    ASSERT_FALSE(path.has_value()) << rel;
    EXPECT_EQ(path.error().kind(), AppError::Kind::InvalidPath) << rel;
    EXPECT_EQ(path.error().message(), "invalid path: " + std::string(rel) + " points outside the vault");
    EXPECT_FALSE(is_inside_vault(root(), rel)) << rel;
  }
}

TEST_F(VaultPathsOnDisk, LexicalFailureIsPassedOnUnchanged) {
  const Result<fs::path> path = resolve_in_vault(root(), "../outside/secret.md");
  ASSERT_FALSE(path.has_value());
  // No "points outside the vault" here: resolve_in_vault returns the error of resolve_rel before
  // it looks at the disk.
  EXPECT_EQ(path.error().message(), "invalid path: ../outside/secret.md");
}

TEST_F(VaultPathsOnDisk, VaultRootReachedThroughALinkStillWorks) {
  fs::create_directory_symlink(root(), tmp_.path() / "vault_link");
  const fs::path linked_root = tmp_.path() / "vault_link";
  // The quick look examines the rel's own pieces below the notes folder, so a link above that
  // folder does not count as one met. "out" below is a link, and there both sides are compared in
  // canonical form.
  EXPECT_TRUE(is_inside_vault(linked_root, "sub/x.md"));
  EXPECT_TRUE(is_inside_vault(linked_root, "New.md"));
  EXPECT_FALSE(is_inside_vault(linked_root, "out/secret.md"));
}

TEST_F(VaultPathsOnDisk, NotesFolderThatIsALinkOutsideTheVaultIsItsOwnInside) {
  // The canonical notes folder is the reference, wherever it lives.
  const fs::path other_root = tmp_.path() / "other";
  fs::create_directory(other_root);
  fs::create_directory_symlink(notes(), other_root / "notes");
  EXPECT_TRUE(is_inside_vault(other_root, "sub/x.md"));
  EXPECT_FALSE(is_inside_vault(other_root, "out/secret.md"));
}

TEST_F(VaultPathsOnDisk, MissingNotesFolderRefusesEverything) {
  // remove_all deletes links without following them, so the outside folder stays. The vault folder
  // stays too, yet it does not stand in for the missing notes folder.
  fs::remove_all(notes());
  for (std::string_view rel : {"", "Plan.md", "a/b.md"}) {
    const Result<fs::path> path = resolve_in_vault(root(), rel);
    ASSERT_FALSE(path.has_value()) << rel;
    EXPECT_EQ(path.error().message(), "invalid path: " + std::string(rel) + " points outside the vault");
  }
}

TEST_F(VaultPathsOnDisk, RetainKeepsTheOrderOfAcceptedItems) {
  struct Item {
    std::string rel;
    int id;
  };
  std::vector<Item> items = {{"Plan.md", 1}, {"out/secret.md", 2}, {"sub/x.md", 3}, {"dangling.md", 4}, {"new.md", 5}};
  // The explicit return type makes the lambda hand back a reference; without it every item's rel
  // would be copied for the check.
  retain_inside_vault(root(), items, [](const Item& item) -> const std::string& { return item.rel; });
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].id, 1);
  EXPECT_EQ(items[1].id, 3);
  EXPECT_EQ(items[2].id, 5);
}

TEST(VaultPathsRelOfPath, InsideTheNotesFolder) {
  const fs::path root = "/vault";
  struct Case {
    fs::path path;
    std::string_view rel;
  };
  // The last two rows do not round-trip. A backslash inside one name becomes a separator, so
  // "odd\name.md" reads as two components, and the single invalid byte becomes the three bytes of
  // U+FFFD.
  const Case cases[] = {
      {"/vault/notes", ""},
      {"/vault/notes/", ""},
      {"/vault/notes/Plan.md", "Plan.md"},
      {"/vault/notes/a/b/c.md", "a/b/c.md"},
      {"/vault//notes/a/", "a"},
      {"/vault/notes/odd\\name.md", "odd/name.md"},
      {"/vault/notes/bad\xff.md", "bad\xEF\xBF\xBD.md"},
  };
  for (const Case& c : cases) {
    const Result<std::string> rel = rel_of_path(root, c.path);
    ASSERT_TRUE(rel.has_value()) << c.path << ": " << rel.error();
    EXPECT_EQ(*rel, c.rel) << c.path;
  }
}

TEST(VaultPathsRelOfPath, OutsideTheNotesFolderIsRefusedWithThePath) {
  for (std::string_view path : {"/vault/notes2/x.md", "/vault", "/vault/.tamsel/x.md", "/other/notes/x.md"}) {
    const Result<std::string> rel = rel_of_path("/vault", path);
    ASSERT_FALSE(rel.has_value()) << path;
    EXPECT_EQ(rel.error().kind(), AppError::Kind::InvalidPath);
    EXPECT_EQ(rel.error().message(), "invalid path: " + std::string(path));
  }
}

TEST(VaultPathsRelOfPath, RoundTripsThroughResolveRel) {
  for (std::string_view rel : {"Plan.md", "a/b/c.md", "Projects"}) {
    EXPECT_EQ(*rel_of_path("/vault", *resolve_rel("/vault", rel)), rel);
  }
  // One trip settles the separator: resolve_rel has already turned "\" into "/" when the path is
  // read back.
  EXPECT_EQ(*rel_of_path("/vault", *resolve_rel("/vault", "a\\b.md")), "a/b.md");
}

TEST(VaultPathsSanitize, Table) {
  struct Case {
    std::string_view text;
    std::string_view name;
  };
  // Some literals are cut before "char" because a hex escape takes in all hex digits that follow,
  // and "c" is one. In the first row the colon becomes a space next to an existing one, and the
  // two collapse.
  const Case cases[] = {
      {"  Meeting: notes?  ", "Meeting notes"},
      {"x/y", "x y"},
      {"a\\b|c*d\"e<f>g", "a b c d e f g"},
      {"one\ttwo\nthree", "one two three"},
      {"a\u00a0\u3000b", "a b"},                 // Unicode white space, not only ASCII
      {"bell\x07" "char", "bell char"},          // C0 control
      {"del\x7f" "char", "del char"},            // DEL
      {"c1\u0080\u009f" "char", "c1 char"},      // C1 controls
      {"...", "Untitled"},
      {"", "Untitled"},
      {" \t ", "Untitled"},
      {"?:*", "Untitled"},
      {". .hidden", ".hidden"},
      {"v1.2.", "v1.2"},
      {"Café déjà vu", "Café déjà vu"},
  };
  for (const Case& c : cases) EXPECT_EQ(sanitize_file_name(c.text), c.name) << c.text;
}

class VaultPathsUnique : public ::testing::Test {
 protected:
  void touch(std::string_view name) { test::write_file(tmp_.path() / name, ""); }
  std::string note(std::string_view stem) { return unique_entry_path(tmp_.path(), stem, "md").filename().string(); }
  // The extension is nullopt and not "": an empty one would still add the dot, giving "Plan." for
  // "Plan".
  std::string folder(std::string_view stem) {
    return unique_entry_path(tmp_.path(), stem, std::nullopt).filename().string();
  }

  test::TempDir tmp_;
};

TEST_F(VaultPathsUnique, NumbersFromTwoUpwardsFillingGaps) {
  EXPECT_EQ(note("Plan"), "Plan.md");
  touch("Plan.md");
  EXPECT_EQ(note("Plan"), "Plan 2.md");
  touch("Plan 3.md");
  // The search starts again at 1 on each call, so it stops at the gap before "Plan 3.md". Once 2
  // is filled as well, 4 is the first free number.
  EXPECT_EQ(note("Plan"), "Plan 2.md");
  touch("Plan 2.md");
  EXPECT_EQ(note("Plan"), "Plan 4.md");
  EXPECT_EQ(unique_entry_path(tmp_.path(), "Plan", "md"), tmp_.path() / "Plan 4.md");
}

TEST_F(VaultPathsUnique, FoldersHaveNoExtensionAndAnyEntryTakesAName) {
  EXPECT_EQ(folder("Plan"), "Plan");
  fs::create_directory(tmp_.path() / "Plan");
  EXPECT_EQ(folder("Plan"), "Plan 2");
  touch("Plan 2");  // a file takes a folder's name as well
  EXPECT_EQ(folder("Plan"), "Plan 3");
}

TEST_F(VaultPathsUnique, LinksAreFollowed) {
  fs::create_symlink(tmp_.path() / "nowhere.md", tmp_.path() / "Gone.md");
  EXPECT_EQ(note("Gone"), "Gone.md");  // a dangling link has no metadata to read
  // The target exists this time, so following the link finds a file and the name counts as taken.
  touch("target.md");
  fs::create_symlink(tmp_.path() / "target.md", tmp_.path() / "Linked.md");
  EXPECT_EQ(note("Linked"), "Linked 2.md");
}

}  // namespace
}  // namespace tamsel::vault_store
