/*
 * Checks the preparation of a vault folder, the note tree, its JSON form and the list of note
 * files. Apart from the JSON test, which builds its node in memory, the tests lay out small
 * folders in a temporary directory, call one of the functions of layout.h and compare the outcome
 * with the disk or with a text. Trees are flattened into indented lines first, so one string
 * comparison covers names, rels, nesting and order together. For the threaded listing the expected
 * text comes from a second, plain recursive listing of the same folders.
 */
#include "vault_store/layout.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "records/json_codec.h"
#include "test_util.h"

namespace tamsel::vault_store {
namespace {
namespace fs = std::filesystem;

// Splits the time into whole seconds and nanoseconds: 1700000000123 gives 1700000000 s and
// 123000000 ns. Division truncates toward zero, so a time before 1970 must be a whole number of
// seconds: -5000 gives -5 s and 0 ns, while -5500 would give negative nanoseconds, which utimensat
// refuses. A link gets the time itself, not its target.
void set_mtime_ms(const fs::path& path, std::int64_t ms) {
  const timespec when{static_cast<time_t>(ms / 1000), static_cast<long>((ms % 1000) * 1000000)};
  const timespec times[2] = {when, when};
  // A failed ASSERT returns from this helper only; the calling test goes on with its next line.
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// The tree as "name(rel)" lines, folders with their children indented, notes with "*".
void describe(const std::vector<TreeNode>& nodes, std::string& out, int depth = 0) {
  for (const TreeNode& node : nodes) {
    out += std::string(depth * 2, ' ') + (node.kind == NodeKind::Note ? "*" : "") + node.name + "(" + node.rel + ")\n";
    // An empty list of children prints nothing, just as no list does, so a test that needs to tell
    // the two apart must look at `children` itself.
    if (node.children) describe(*node.children, out, depth + 1);
  }
}
std::string describe(const std::vector<TreeNode>& nodes) {
  std::string out;
  describe(nodes, out);
  return out;
}

// --- Layout ------------------------------------------------------------------------------

TEST(VaultLayoutEnsure, NewEmptyFolderGetsTheFolders) {
  test::TempDir tmp;
  ASSERT_TRUE(ensure_vault_layout(tmp.path()).has_value());
  for (const char* folder : {"notes", ".tamsel/assets", ".tamsel/templates"}) {
    EXPECT_TRUE(fs::is_directory(tmp.path() / folder)) << folder;
  }
  // The layout step makes only "notes", "assets" and "templates"; "history" is not among them.
  EXPECT_FALSE(fs::exists(tmp.path() / ".tamsel" / "history"));
  // Again, on a laid-out vault: no change, no error.
  test::write_file(tmp.path() / "notes" / "Plan.md", "x");
  ASSERT_TRUE(ensure_vault_layout(tmp.path()).has_value());
  EXPECT_TRUE(fs::exists(tmp.path() / "notes" / "Plan.md"));
}

TEST(VaultLayoutEnsure, FormerFolderNameIsMovedIntoPlace) {
  test::TempDir tmp;
  test::write_file(tmp.path() / ".skeld" / "history" / "a.md" / "100", "old");
  // There is no ".tamsel" yet, so this holds through the second name that is_vault_folder tries.
  EXPECT_TRUE(is_vault_folder(tmp.path()));
  ASSERT_TRUE(ensure_vault_layout(tmp.path()).has_value());
  EXPECT_FALSE(fs::exists(tmp.path() / ".skeld"));
  // The rename carries the old content along, and the two missing folders are then created inside
  // the moved one.
  EXPECT_TRUE(fs::exists(tmp.path() / ".tamsel" / "history" / "a.md" / "100"));
  EXPECT_TRUE(fs::is_directory(tmp.path() / ".tamsel" / "assets"));
  EXPECT_TRUE(fs::is_directory(tmp.path() / ".tamsel" / "templates"));
}

TEST(VaultLayoutEnsure, FormerFolderStaysWhenTheCurrentOneExists) {
  test::TempDir tmp;
  test::write_file(tmp.path() / ".skeld" / "old.json", "{}");
  test::write_file(tmp.path() / ".tamsel" / "new.json", "{}");
  ASSERT_TRUE(ensure_vault_layout(tmp.path()).has_value());
  // With both names present nothing is moved or merged: each folder keeps just its own file.
  EXPECT_TRUE(fs::exists(tmp.path() / ".skeld" / "old.json"));
  EXPECT_TRUE(fs::exists(tmp.path() / ".tamsel" / "new.json"));
  EXPECT_FALSE(fs::exists(tmp.path() / ".tamsel" / "old.json"));
}

TEST(VaultLayoutEnsure, RootThatIsNotAFolderIsMissing) {
  test::TempDir tmp;
  test::write_file(tmp.path() / "file", "x");
  for (const fs::path& root : {tmp.path() / "file", tmp.path() / "missing"}) {
    const Result<void> made = ensure_vault_layout(root);
    ASSERT_FALSE(made.has_value()) << root;
    EXPECT_EQ(made.error().kind(), AppError::Kind::VaultMissing);
    EXPECT_EQ(made.error().message(), "vault folder is missing or unreadable: " + root.string());
  }
  // The root is tested before anything is created; otherwise create_directories would make the
  // missing root along with its sub-folders.
  EXPECT_FALSE(fs::exists(tmp.path() / "missing"));
}

TEST(VaultLayoutEnsure, FolderInTheWayIsAnIoError) {
  test::TempDir tmp;
  // Folders are made in the order notes, assets, templates. A plain file named "assets" stops the
  // loop at the second, so the first exists afterwards and the third does not.
  test::write_file(tmp.path() / ".tamsel" / "assets", "a file where the folder goes");
  const Result<void> made = ensure_vault_layout(tmp.path());
  ASSERT_FALSE(made.has_value());
  EXPECT_EQ(made.error().kind(), AppError::Kind::Io);
  EXPECT_TRUE(fs::is_directory(tmp.path() / "notes"));  // the steps before stay done
  EXPECT_FALSE(fs::exists(tmp.path() / ".tamsel" / "templates"));
}

TEST(VaultLayoutEnsure, IsVaultFolder) {
  test::TempDir tmp;
  EXPECT_FALSE(is_vault_folder(tmp.path()));
  test::write_file(tmp.path() / ".tamsel", "a file");
  EXPECT_FALSE(is_vault_folder(tmp.path()));
  // The plain file has to go first, as the link below takes the same name.
  fs::remove(tmp.path() / ".tamsel");
  fs::create_directories(tmp.path() / "elsewhere");
  fs::create_directory_symlink(tmp.path() / "elsewhere", tmp.path() / ".tamsel");
  EXPECT_TRUE(is_vault_folder(tmp.path()));
}

// --- Tree ----------------------------------------------------------------------------------

TEST(VaultLayoutTree, OnlyVisibleNotesAndFoldersAreListed) {
  test::TempDir tmp;
  const fs::path notes = tmp.path() / "notes";
  test::write_file(notes / "Plan.md", "");
  test::write_file(notes / "Plan.MD", "");
  test::write_file(notes / "image.png", "");
  test::write_file(notes / ".hidden.md", "");
  // The hidden folder is dropped by its name before a job is queued for it, so the note inside is
  // not reached either.
  test::write_file(notes / ".obsidian" / "x.md", "");
  test::write_file(notes / "back\\slash.md", "");
  fs::create_directories(notes / "Empty");

  const Result<std::vector<TreeNode>> tree = list_note_tree(tmp.path());
  ASSERT_TRUE(tree.has_value()) << tree.error();
  EXPECT_EQ(describe(*tree), "Empty(Empty)\n*Plan(Plan.md)\n");
  ASSERT_EQ(tree->size(), 2u);
  // An optional equals a plain vector only when it holds one, so a folder node with nullopt here
  // would fail.
  EXPECT_EQ((*tree)[0].children, std::vector<TreeNode>{});  // an empty list, not none
  EXPECT_EQ((*tree)[1].children, std::nullopt);
  EXPECT_EQ((*tree)[1].kind, NodeKind::Note);
}

TEST(VaultLayoutTree, FoldersFirstThenNotesEachByLowerCasedName) {
  // The names use both kinds of sort key: ASCII names lower-cased during the comparison, and
  // accented ones lower-cased beforehand. The accented pair shows that case is really ignored: by
  // raw bytes "Élan" (0xC3 0x89) would come before "éB" (0xC3 0xA9), but lower-cased both start
  // alike and "b" comes before "l".
  test::TempDir tmp;
  const fs::path notes = tmp.path() / "notes";
  test::write_file(notes / "b.md", "");
  test::write_file(notes / "A.md", "");
  test::write_file(notes / "c" / "Deep" / "n.md", "");
  fs::create_directories(notes / "B");
  test::write_file(notes / "Élan.md", "");
  test::write_file(notes / "zeta.md", "");
  test::write_file(notes / "éB.md", "");

  const Result<std::vector<TreeNode>> tree = list_note_tree(tmp.path());
  ASSERT_TRUE(tree.has_value()) << tree.error();
  // Lower-cased byte order puts "élan" (0xC3...) after "zeta", and "éb" before "élan".
  EXPECT_EQ(describe(*tree),
            "B(B)\nc(c)\n  Deep(c/Deep)\n    *n(c/Deep/n.md)\n"
            "*A(A.md)\n*b(b.md)\n*zeta(zeta.md)\n*éB(éB.md)\n*Élan(Élan.md)\n");
}

// The tree as one folder after another, depth first, would give it: in each folder the
// folders, then the notes, each group by lower-cased name with equal names in listing order.
std::string expected_tree(const fs::path& folder, int depth = 0) {
  struct Entry {
    std::string key;
    std::string name;
    bool folder;
  };
  std::vector<Entry> entries;
  // Names with equal keys stay in the order met here, so the comparison relies on this iterator
  // and the tree's own listing meeting an unchanged folder's entries in the same order.
  for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    const bool is_folder = e.is_directory();
    if (!is_folder && !name.ends_with(".md")) continue;
    // The extension is cut before sorting because it would change the order: "a" comes before "a
    // b", yet "a b.md" comes before "a.md", a space being lower than a dot.
    std::string key = is_folder ? name : name.substr(0, name.size() - 3);
    // The character is taken as unsigned because tolower is undefined for negative values other
    // than EOF.
    std::ranges::transform(key, key.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    entries.push_back({key, name, is_folder});
  }
  std::ranges::stable_sort(entries, [](const Entry& a, const Entry& b) {
    if (a.folder != b.folder) return a.folder;
    return a.key < b.key;
  });
  std::string out;
  for (const Entry& e : entries) {
    out += std::string(depth * 2, ' ') + (e.folder ? e.name : "*" + e.name.substr(0, e.name.size() - 3)) + "\n";
    if (e.folder) out += expected_tree(folder / e.name, depth + 1);
  }
  return out;
}

// Leaves out the rels, since expected_tree yields names alone.
void describe_names(const std::vector<TreeNode>& nodes, std::string& out, int depth = 0) {
  for (const TreeNode& node : nodes) {
    out += std::string(depth * 2, ' ') + (node.kind == NodeKind::Note ? "*" : "") + node.name + "\n";
    if (node.children) describe_names(*node.children, out, depth + 1);
  }
}

TEST(VaultLayoutTree, ManyFoldersListedSideBySideComeInTheOrderOfOneAtATime) {
  test::TempDir tmp;
  // Six folders of six folders, each of those with an empty sub-folder, make 78 queued jobs below
  // the notes folder. Six are waiting once that folder is listed, enough for a helper thread to
  // start when more than one CPU is usable.
  const fs::path notes = tmp.path() / "notes";
  for (int a = 0; a < 6; ++a) {
    for (int b = 0; b < 6; ++b) {
      const fs::path folder = notes / ("F" + std::to_string(a)) / ("g" + std::to_string(b));
      for (int n = 0; n < 4; ++n) test::write_file(folder / ("Note " + std::to_string(n) + ".md"), "");
      // These two have equal keys, so only a stable sort over the listing order puts them where
      // the expected text has them.
      test::write_file(folder / "same.md", "");
      test::write_file(folder / "SAME.md", "");
      fs::create_directories(folder / ("Sub" + std::to_string(b)));
    }
    test::write_file(notes / ("top " + std::to_string(a) + ".md"), "");
  }
  const std::string expected = expected_tree(notes);
  // The folders do not change, so one expected text serves all rounds; the repeats give the
  // threads a chance to finish their jobs in different orders.
  for (int round = 0; round < 5; ++round) {
    const Result<std::vector<TreeNode>> tree = list_note_tree(tmp.path());
    ASSERT_TRUE(tree.has_value()) << tree.error();
    std::string got;
    describe_names(*tree, got);
    ASSERT_EQ(got, expected) << "round " << round;
  }
}

TEST(VaultLayoutTree, ModifiedTimes) {
  test::TempDir tmp;
  const fs::path notes = tmp.path() / "notes";
  test::write_file(notes / "new.md", "");
  test::write_file(notes / "old.md", "");
  fs::create_directories(notes / "dir");
  set_mtime_ms(notes / "new.md", 1700000000123);
  set_mtime_ms(notes / "old.md", -5000);
  set_mtime_ms(notes / "dir", 1600000000000);
  // The link's target does not exist, so it cannot count as a folder; its name alone keeps it in
  // the tree as a note.
  fs::create_symlink(notes / "missing.md", notes / "dangling.md");

  const Result<std::vector<TreeNode>> tree = list_note_tree(tmp.path());
  ASSERT_TRUE(tree.has_value()) << tree.error();
  ASSERT_EQ(describe(*tree), "dir(dir)\n*dangling(dangling.md)\n*new(new.md)\n*old(old.md)\n");
  EXPECT_EQ((*tree)[0].modifiedMs, 1600000000000);
  EXPECT_EQ((*tree)[1].modifiedMs, 0);  // its metadata cannot be read
  EXPECT_EQ((*tree)[2].modifiedMs, 1700000000123);
  EXPECT_EQ((*tree)[3].modifiedMs, 0);  // before 1970
}

TEST(VaultLayoutTree, LinkedFoldersAreListedButNotALinkBackToAnAncestor) {
  test::TempDir tmp;
  const fs::path notes = tmp.path() / "notes";
  test::write_file(notes / "a" / "x.md", "");
  // The guard looks at the folders on the current path only, so "a" is listed again under the name
  // "b". The "loop" link has the identity of the notes folder, which is on both paths, and is left
  // out under each.
  fs::create_directory_symlink(notes / "a", notes / "b");
  fs::create_directory_symlink(notes, notes / "a" / "loop");

  const Result<std::vector<TreeNode>> tree = list_note_tree(tmp.path());
  ASSERT_TRUE(tree.has_value()) << tree.error();
  EXPECT_EQ(describe(*tree), "a(a)\n  *x(a/x.md)\nb(b)\n  *x(b/x.md)\n");
}

TEST(VaultLayoutTree, MissingNotesFolderIsAMissingVault) {
  test::TempDir tmp;
  // A plain file in place of the notes folder counts as missing, and the message names the vault
  // root rather than "notes".
  test::write_file(tmp.path() / "notes", "a file");
  const Result<std::vector<TreeNode>> tree = list_note_tree(tmp.path());
  ASSERT_FALSE(tree.has_value());
  EXPECT_EQ(tree.error().message(), "vault folder is missing or unreadable: " + tmp.path().string());
}

TEST(VaultLayoutTree, SubTreeOfAFolderCarriesFullRels) {
  test::TempDir tmp;
  test::write_file(tmp.path() / "notes" / "P" / "Q" / "n.md", "");
  const Result<std::vector<TreeNode>> tree = build_note_tree(tmp.path(), tmp.path() / "notes" / "P");
  ASSERT_TRUE(tree.has_value()) << tree.error();
  // Rels count from the notes folder, not from the folder the listing started at, hence "P/Q" and
  // not "Q".
  EXPECT_EQ(describe(*tree), "Q(P/Q)\n  *n(P/Q/n.md)\n");

  // The vault root lies above the notes folder and has no rel, so the call fails before any folder
  // is opened.
  const Result<std::vector<TreeNode>> outside = build_note_tree(tmp.path(), tmp.path());
  ASSERT_FALSE(outside.has_value());
  EXPECT_EQ(outside.error().kind(), AppError::Kind::InvalidPath);
}

TEST(VaultLayoutTree, JsonOfTheTree) {
  const TreeNode folder{"Ideas", "Ideas", NodeKind::Folder,
                        std::vector<TreeNode>{{"Plan", "Ideas/Plan.md", NodeKind::Note, std::nullopt, 7}}, 5};
  // A note's missing list of children leaves the key out altogether instead of writing null.
  EXPECT_EQ(json::to_compact(folder),
            R"({"name":"Ideas","rel":"Ideas","kind":"folder","children":[)"
            R"({"name":"Plan","rel":"Ideas/Plan.md","kind":"note","modifiedMs":7}],"modifiedMs":5})");
}

// --- Note files ------------------------------------------------------------------------------

TEST(VaultLayoutFiles, AbsolutePathsOfAllNotes) {
  test::TempDir tmp;
  const fs::path notes = tmp.path() / "notes";
  test::write_file(notes / "a.md", "");
  test::write_file(notes / "A.MD", "");
  test::write_file(notes / "x" / "y" / "b.md", "");
  test::write_file(notes / ".trash" / "c.md", "");
  // Followed without a guard, this link would bring "a.md" in again as "x/loop/a.md".
  fs::create_directory_symlink(notes, notes / "x" / "loop");

  std::vector<fs::path> files = list_note_files(tmp.path());
  // The walk gives the files in the order it meets them, so they are sorted to keep the comparison
  // independent of the file system.
  std::ranges::sort(files);
  EXPECT_EQ(files, (std::vector<fs::path>{notes / "a.md", notes / "x" / "y" / "b.md"}));
  // A vault that does not exist gives an empty list here, where list_note_tree would return an
  // error.
  EXPECT_TRUE(list_note_files(tmp.path() / "nowhere").empty());
}

}  // namespace
}  // namespace tamsel::vault_store
