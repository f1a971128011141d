#include "vault_store/note_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "test_util.h"

namespace tamsel::vault_store {
namespace {

TEST(NoteScan, ResultsComeInWalkOrderWhateverTheThreads) {
  test::TempDir dir;
  for (int i = 0; i < 200; ++i) {
    test::write_file(dir.path() / "notes" / ("f" + std::to_string(i % 7)) / ("n" + std::to_string(i) + ".md"),
                     std::string(static_cast<std::size_t>(i), 'x'));
  }
  test::write_file(dir.path() / "notes" / "bad.md", "\xff");
  const std::vector<NoteFile> notes = list_notes(dir.path());
  ASSERT_EQ(notes.size(), 201u);
  ASSERT_GT(scan_threads(notes.size()), 1u);

  // The walk order is the reference: each result must sit where its note sits.
  const auto lengths = scan_notes<std::pair<std::string, std::size_t>>(notes, [](const NoteText& n) {
    return std::optional(std::pair(n.file.rel, n.valid_utf8 ? n.text.size() : 9999));
  });
  ASSERT_EQ(lengths.size(), notes.size());
  for (std::size_t i = 0; i < notes.size(); ++i) {
    EXPECT_EQ(lengths[i].first, notes[i].rel);
    if (notes[i].rel == "bad.md") {
      EXPECT_EQ(lengths[i].second, 9999u);
    }
  }

  // An empty optional drops the note.
  const auto none = scan_notes<int>(notes, [](const NoteText&) { return std::optional<int>(); });
  EXPECT_TRUE(none.empty());
}

// A vault whose walk interleaves notes and folders at several depths, with links back to an
// ancestor (a cycle), to a second way into a folder, and out of the vault; its top folder is
// listed in several blocks.
class ScanWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    const fs::path notes = dir_.path() / "notes";
    for (int i = 0; i < 300; ++i) {
      const std::string folder = i % 3 == 0 ? "" : "d" + std::to_string(i % 5) + "/e" + std::to_string(i % 2) + "/";
      test::write_file(notes / (folder + "n" + std::to_string(i) + ".md"), "- [ ] task " + std::to_string(i) + "\n");
    }
    for (int i = 0; i < 400; ++i) {
      test::write_file(notes / ("a note with a long name to fill the listing's blocks " + std::to_string(i) + ".md"), "");
    }
    test::write_file(notes / "skip.txt", "not a note");
    test::write_file(notes / ".hidden.md", "hidden");
    test::write_file(outside_.path() / "Out.md", "- [ ] outside\n");
    fs::create_directory_symlink(notes, notes / "d1" / "up");
    fs::create_directory_symlink(notes / "d2", notes / "again");
    fs::create_directory_symlink(outside_.path(), notes / "out");
  }
  std::filesystem::path root() const { return dir_.path(); }

  test::TempDir dir_;
  test::TempDir outside_;
};

std::vector<std::string> rels_of(const std::vector<NoteFile>& notes) {
  std::vector<std::string> rels;
  for (const NoteFile& n : notes) rels.push_back(n.rel);
  return rels;
}

TEST_F(ScanWalk, GivesTheWalksNotesInWalkOrder) {
  const auto rel_of = [](const NoteText& n) { return std::optional(n.file.rel); };
  const std::vector<std::string> all = rels_of(list_notes(root()));
  ASSERT_GT(all.size(), 700u);
  EXPECT_EQ(scan_walk<std::string>(ScanFrom::vault(root()), rel_of), all);

  const std::vector<std::string> inside = rels_of(list_notes_inside_vault(root()));
  EXPECT_LT(inside.size(), all.size());  // "out/Out.md" is left out
  EXPECT_EQ(scan_walk<std::string>(ScanFrom::vault_inside(root()), rel_of), inside);

  const std::filesystem::path d1 = root() / "notes" / "d1";
  EXPECT_EQ(scan_walk<std::string>(ScanFrom::folder_of(d1, "d1"), rel_of), rels_of(list_notes_in(d1, "d1")));
  EXPECT_TRUE(scan_walk<std::string>(ScanFrom::folder_of(root() / "missing", "missing"), rel_of).empty());
}

TEST_F(ScanWalk, OrdersCompareAsTheWalkMeetsTheNotes) {
  std::mutex mutex;
  std::vector<std::pair<WalkOrder, std::string>> seen;
  scan_walk<int>(ScanFrom::vault(root()), [&](const NoteText& n) {
    std::lock_guard lock(mutex);
    seen.emplace_back(*n.order, n.file.rel);
    return std::optional<int>();
  });
  std::sort(seen.begin(), seen.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> sorted;
  for (const auto& s : seen) sorted.push_back(s.second);
  EXPECT_EQ(sorted, rels_of(list_notes(root())));
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_FALSE(seen[i].first < seen[i - 1].first);
}

TEST_F(ScanWalk, ReadsOnlyTheAdmittedNotes) {
  const auto found = scan_walk<std::string>(
      ScanFrom::vault(root()), [](const NoteText& n) { return std::optional(std::string(n.text)); },
      [](const NoteFile& f) { return f.rel == "n3.md"; });
  EXPECT_EQ(found, std::vector<std::string>{"- [ ] task 3\n"});
}

}  // namespace
}  // namespace tamsel::vault_store
