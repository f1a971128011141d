/*
 * Checks the name rule through the paths it yields, then reads and writes in temporary vaults. The
 * failure cases put something unsuitable on disk first, such as a folder in place of the file or a
 * file in place of the folder, and check which error kind or message results.
 */
#include "vault_store/app_data.h"

#include <gtest/gtest.h>

#include "test_util.h"

namespace tamsel::app_data {
namespace {
namespace fs = std::filesystem;

TEST(AppDataNames, ValidAndRefusedNames) {
  // A leading "-" or "_" is allowed; just the character set and the length matter here.
  for (std::string_view name : {"a-b_C9", "pinned", "_", "-x"}) {
    EXPECT_TRUE(is_valid_app_data_name(name)) << name;
    const Result<fs::path> path = app_data_path("/v", name);
    ASSERT_TRUE(path.has_value()) << name;
    EXPECT_EQ(path->native(), "/v/.tamsel/" + std::string(name) + ".json");
  }
  // The accented name is two bytes beyond ASCII, and the last one ends in a line feed. The message
  // repeats the refused name unchanged.
  for (std::string_view name : {".hidden", "a.b", "../x", "", "a b", "caf\xc3\xa9", "a/b", "a\\b", "x\n"}) {
    const Result<fs::path> path = app_data_path("/v", name);
    ASSERT_FALSE(path.has_value()) << name;
    EXPECT_EQ(path.error().kind(), AppError::Kind::InvalidInput);
    EXPECT_EQ(path.error().message(), "invalid input: bad data file: " + std::string(name));
  }
}

TEST(AppDataFiles, ReadWriteRoundTripAndAbsence) {
  test::TempDir vault;
  auto never = read_app_data_file(vault.path(), "pinned");
  ASSERT_TRUE(never.has_value()) << never.error();
  EXPECT_EQ(*never, std::nullopt);

  // The application folder is made when missing.
  ASSERT_TRUE(write_app_data_file(vault.path(), "pinned", "[1]").has_value());
  // The second write must replace the first text completely, not append to it.
  ASSERT_TRUE(write_app_data_file(vault.path(), "pinned", "{\"b\":2}").has_value());
  auto read = read_app_data_file(vault.path(), "pinned");
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(*read, "{\"b\":2}");

  // The bad name is refused before anything is touched.
  EXPECT_EQ(write_app_data_file(vault.path(), "../x", "{}").error().message(),
            "invalid input: bad data file: ../x");
  // Joined unchecked, "../x" would lead from ".tamsel" up to "x.json" in the vault itself, so that
  // is the place to look.
  EXPECT_FALSE(fs::exists(vault.path() / "x.json"));
}

TEST(AppDataFiles, FolderNamedLikeAFileReadsAsAbsentAndBadTextIsIo) {
  test::TempDir vault;
  // A folder is not a regular file, so the read answers nothing instead of failing.
  fs::create_directories(vault.path() / ".tamsel" / "layout.json");
  auto folder = read_app_data_file(vault.path(), "layout");
  ASSERT_TRUE(folder.has_value());
  EXPECT_EQ(*folder, std::nullopt);

  test::write_file(vault.path() / ".tamsel" / "bad.json", "\xff\xfe");
  auto bad = read_app_data_file(vault.path(), "bad");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message(), "io error: stream did not contain valid UTF-8");
}

TEST(AppDataFiles, ApplicationFolderThatCannotBeMadeIsADataError) {
  test::TempDir vault;
  // A regular file named ".tamsel" makes creating the folder fail, which is reported as Other and
  // not as Io.
  test::write_file(vault.path() / ".tamsel", "a file where the folder should be");
  const Result<void> written = write_app_data_file(vault.path(), "pinned", "{}");
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().kind(), AppError::Kind::Other);
  EXPECT_TRUE(written.error().message().starts_with("data: ")) << written.error();
  EXPECT_TRUE(written.error().message().ends_with(")")) << written.error();  // "... (os error N)"
}

}  // namespace
}  // namespace tamsel::app_data
