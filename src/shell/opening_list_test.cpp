#include "shell/opening_list.h"

#include <gtest/gtest.h>

#include "platform/file_io.h"
#include "test_util.h"

namespace tamsel::shell {
namespace {

namespace fs = std::filesystem;

TEST(OpeningList, KeysRoundTripThroughACompactFileInAFolderMadeForIt) {
  test::TempDir dir;
  const fs::path folder = dir.path() / "a" / "b";
  const std::vector<std::string> keys = {"/vault\nnotes/x.md", "back\\slash \"q\"", "é"};
  ASSERT_TRUE(save_opening_list(folder, keys));
  EXPECT_EQ(platform::read_file(folder / "opening.json").value(), R"(["/vault\nnotes/x.md","back\\slash \"q\"","é"])");
  ASSERT_TRUE(save_opening_list(folder, {"one"}));  // replaced whole
  EXPECT_EQ(take_opening_list(folder), std::vector<std::string>{"one"});
  EXPECT_TRUE(fs::is_empty(folder));
  EXPECT_EQ(test::mode_of(folder), 0700u);
}

TEST(OpeningList, RemovingAMissingFileSucceedsAndOtherFailuresAreReported) {
  test::TempDir dir;
  EXPECT_TRUE(remove_opening_list(dir.path()));
  EXPECT_TRUE(remove_opening_list(dir.path() / "no such folder"));
  test::write_file(dir.path() / "opening.json" / "inside", "a folder holding a file cannot be removed");
  const auto removed = remove_opening_list(dir.path());
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().kind(), AppError::Kind::Io);
  // Taking ignores the failure and still answers.
  EXPECT_TRUE(take_opening_list(dir.path()).empty());
}

}  // namespace
}  // namespace tamsel::shell
