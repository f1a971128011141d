/*
 * Checks that recording a path again moves it to the end in its newest spelling, that lookups
 * ignore the style of separators but not case or a missing root, and that the oldest entries go
 * first.
 */
#include "documents/exported_files.h"

#include <gtest/gtest.h>

#include <string>

namespace tamsel {
namespace {
namespace fs = std::filesystem;

TEST(AssetsExportedFiles, APathIsRecordedOnceAtTheNewestPlace) {
  std::vector<fs::path> files;
  record_exported_file(files, "/out/a.pdf");
  record_exported_file(files, "/out/b.html");
  record_exported_file(files, "/out//a.pdf");
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0], "/out/b.html");
  EXPECT_EQ(files[1], "/out//a.pdf");
  EXPECT_TRUE(is_exported_file(files, "/out/./a.pdf"));
  EXPECT_TRUE(is_exported_file(files, "\\out\\a.pdf"));
  EXPECT_FALSE(is_exported_file(files, "out/a.pdf"));  // not rooted
  EXPECT_FALSE(is_exported_file(files, "/out/A.pdf"));
}

TEST(AssetsExportedFiles, OnlyTheNewest32AreKept) {
  std::vector<fs::path> files;
  // Forty paths less the 32 newest leaves 0 to 7 dropped, so 8 is the oldest one kept.
  for (int i = 0; i < 40; ++i) record_exported_file(files, "/out/" + std::to_string(i) + ".pdf");
  ASSERT_EQ(files.size(), 32u);
  EXPECT_EQ(files.front(), "/out/8.pdf");
  EXPECT_EQ(files.back(), "/out/39.pdf");
  EXPECT_FALSE(is_exported_file(files, "/out/7.pdf"));
}

}  // namespace
}  // namespace tamsel
