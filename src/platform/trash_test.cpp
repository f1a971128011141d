#include "platform/trash.h"

#include <gtest/gtest.h>

#include "test_util.h"
#include "trash_util.h"

namespace tamsel::platform {
namespace {
namespace fs = std::filesystem;

TEST(PlatformTrash, FileAndFolderGoToThePrivateTrash) {
  fs::path trash;
  if (const std::string problem = test::private_trash_problem(trash); !problem.empty()) GTEST_SKIP() << problem;
  test::TempDir tmp;
  test::write_file(tmp.path() / "note.md", "text");
  test::write_file(tmp.path() / "folder" / "inner" / "a.md", "a");

  ASSERT_TRUE(move_to_trash(tmp.path() / "note.md").has_value());
  ASSERT_TRUE(move_to_trash(tmp.path() / "folder").has_value());

  EXPECT_FALSE(fs::exists(tmp.path() / "note.md"));
  EXPECT_FALSE(fs::exists(tmp.path() / "folder"));
  EXPECT_TRUE(fs::is_regular_file(trash / "files" / "note.md"));
  EXPECT_TRUE(fs::is_regular_file(trash / "files" / "folder" / "inner" / "a.md"));
  EXPECT_TRUE(fs::is_regular_file(trash / "info" / "note.md.trashinfo"));
}

TEST(PlatformTrash, MissingEntryGivesTheTrashMessage) {
  fs::path trash;
  if (const std::string problem = test::private_trash_problem(trash); !problem.empty()) GTEST_SKIP() << problem;
  test::TempDir tmp;
  const auto trashed = move_to_trash(tmp.path() / "missing.md");
  ASSERT_FALSE(trashed.has_value());
  EXPECT_NE(trashed.error().find("No such file or directory"), std::string::npos) << trashed.error();
}

}  // namespace
}  // namespace tamsel::platform
