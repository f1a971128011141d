/*
 * Takes one TreeChanges through a fixed run of file operations in a temporary folder and asks
 * changed() after each step. The steps depend on their order: a changed() call uses up what was
 * queued before it, so one left out would let the next step pass on an older change.
 */
#include "platform/tree_changes.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/file_io.h"
#include "test_util.h"

namespace tamsel::platform {
namespace {

namespace fs = std::filesystem;

// Each kind of change is seen once, in folders made after the watch began too; reading is
// no change; a link met makes the watch incomplete.
TEST(TreeChangesTest, SeesEachChangeOnceAndTellsWhenItCannot) {
  test::TempDir dir;
  test::write_file(dir.path() / "a" / "One.md", "one");
  Result<std::unique_ptr<TreeChanges>> watching = TreeChanges::watch(dir.path());
  ASSERT_TRUE(watching) << watching.error().message();
  TreeChanges& changes = **watching;
  EXPECT_TRUE(changes.complete());
  EXPECT_FALSE(changes.changed());

  test::write_file(dir.path() / "a" / "One.md", "two");
  EXPECT_TRUE(changes.changed());
  EXPECT_FALSE(changes.changed());
  ASSERT_TRUE(read_file(dir.path() / "a" / "One.md"));
  EXPECT_FALSE(changes.changed());

  // Both folders are made before changed() runs again, so c has to be found by looking inside b;
  // the write to New.md below proves that it was.
  fs::create_directories(dir.path() / "b" / "c");
  EXPECT_TRUE(changes.changed());
  test::write_file(dir.path() / "b" / "c" / "New.md", "new");
  EXPECT_TRUE(changes.changed());
  fs::rename(dir.path() / "b", dir.path() / "d");
  EXPECT_TRUE(changes.changed());
  test::write_file(dir.path() / "d" / "c" / "New.md", "newer");
  EXPECT_TRUE(changes.changed());
  fs::remove(dir.path() / "a" / "One.md");
  EXPECT_TRUE(changes.changed());
  EXPECT_TRUE(changes.complete());

  // complete() is asked after changed(), since the new link is met only while its event is being
  // read.
  fs::create_symlink(dir.path() / "d", dir.path() / "a" / "link");
  EXPECT_TRUE(changes.changed());
  EXPECT_FALSE(changes.complete());

  EXPECT_FALSE(TreeChanges::watch(dir.path() / "missing").has_value());
}

}  // namespace
}  // namespace tamsel::platform
