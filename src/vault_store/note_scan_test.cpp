#include "vault_store/note_scan.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tamsel::vault_store
