/*
 * Runs the template functions on real folders in a temporary vault. Many results are also checked
 * by reading the files directly, which pins file names and bytes as well as return values.
 * Failures are provoked with ordinary file system objects: a file where a folder belongs, and a
 * link to a place that takes no new files.
 */
#include "vault_store/templates.h"

#include <gtest/gtest.h>

#include "platform/file_io.h"
#include "test_util.h"

namespace tamsel::templates {
namespace {
namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// Each test gets a vault of its own, in which dir() does not exist until the test or a template
// call makes it.
class TemplatesTest : public ::testing::Test {
 protected:
  const fs::path& root() const { return vault_.path(); }
  fs::path dir() const { return templates_dir(root()); }
  std::string read(const fs::path& path) const { return platform::read_file(path).value(); }

  test::TempDir vault_;
};

TEST_F(TemplatesTest, WriteReadAndListBySanitisedName) {
  ASSERT_TRUE(write_template_file(root(), "Meeting notes", "# Meeting\n").has_value());
  EXPECT_EQ(read(dir() / "Meeting notes.md"), "# Meeting\n");
  // The trailing blank is dropped and the slash is treated like the space, so both names reach
  // "Meeting notes.md".
  EXPECT_EQ(read_template_file(root(), "Meeting notes ").value(), "# Meeting\n");
  EXPECT_EQ(read_template_file(root(), "Meeting/notes").value(), "# Meeting\n");

  ASSERT_TRUE(write_template_file(root(), "...", "dots").has_value());
  EXPECT_EQ(read(dir() / "Untitled.md"), "dots");
  ASSERT_TRUE(write_template_file(root(), "Meeting notes", "second").has_value());
  EXPECT_EQ(read_template_file(root(), "Meeting notes").value(), "second");

  // Of these five entries only "daily.md" is a template: the others have the wrong case, a leading
  // dot, another ending, or are a folder.
  test::write_file(dir() / "Notes.MD", "");
  test::write_file(dir() / ".hidden.md", "");
  test::write_file(dir() / "daily.md", "");
  test::write_file(dir() / "readme.txt", "");
  fs::create_directory(dir() / "folder.md");
  // Byte order puts capitals before small letters, hence "daily" last.
  EXPECT_EQ(list_template_names(root()), (Names{"Meeting notes", "Untitled", "daily"}));
}

TEST_F(TemplatesTest, BadNamesAndMissingTemplates) {
  for (std::string_view name : {"", "  ", "\t\n"}) {
    EXPECT_EQ(write_template_file(root(), name, "x").error().message(), "invalid input: empty template name");
    EXPECT_EQ(read_template_file(root(), name).error().message(), "invalid input: empty template name");
  }
  // A blank name is refused before the write gets as far as making the folder.
  EXPECT_FALSE(fs::exists(dir()));
  // The message keeps the trailing blank, since it carries the caller's name and not the sanitised
  // one.
  EXPECT_EQ(read_template_file(root(), "Absent ").error().message(), "not found: Absent ");
  EXPECT_EQ(list_template_names(root()), Names{});

  // A lone 0xC3 starts a two-byte character that never ends, so the file exists but is not UTF-8.
  test::write_file(dir() / "bad.md", "\xc3");
  EXPECT_EQ(read_template_file(root(), "bad").error().kind(), AppError::Kind::Io);
}

TEST_F(TemplatesTest, FolderThatCannotBeMadeIsATemplatesError) {
  // A regular file in place of the ".tamsel" folder makes create_directories fail, which writing
  // reports as Other and seeding as Io.
  test::write_file(root() / ".tamsel", "");
  const Result<void> written = write_template_file(root(), "x", "y");
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().kind(), AppError::Kind::Other);
  EXPECT_TRUE(written.error().message().starts_with("templates: ")) << written.error();
  EXPECT_EQ(seed_project_templates(root(), false).error().kind(), AppError::Kind::Io);
}

TEST_F(TemplatesTest, SeedingHappensOnceAndKeepsExistingTemplates) {
  // With "PRD.md" already there, seeding adds only the bug report and still writes the marker.
  test::write_file(dir() / "PRD.md", "mine");
  ASSERT_TRUE(seed_project_templates(root(), false).has_value());
  EXPECT_EQ(read(dir() / "PRD.md"), "mine");
  const std::string bug = read(dir() / "Bug report.md");
  EXPECT_EQ(bug.size(), 125u);
  EXPECT_TRUE(bug.ends_with("## Fix\n\n- [ ] Fix it #bug !high\n"));
  EXPECT_TRUE(fs::exists(dir() / ".project-seeded"));
  EXPECT_EQ(list_template_names(root()), (Names{"Bug report", "PRD"}));

  // Once seeded, deleted templates stay deleted and the other language is not added.
  fs::remove(dir() / "PRD.md");
  fs::remove(dir() / "Bug report.md");
  // Asks for the other language, so an empty list shows that the marker alone stops the seeding.
  ASSERT_TRUE(seed_project_templates(root(), true).has_value());
  EXPECT_EQ(list_template_names(root()), Names{});
}

TEST_F(TemplatesTest, ChineseSeedingWritesTheChinesePair) {
  ASSERT_TRUE(seed_project_templates(root(), true).has_value());
  EXPECT_EQ(list_template_names(root()), (Names{"Bug 报告", "PRD"}));
  const std::string prd = read(dir() / "PRD.md");
  // The size is in bytes: each Chinese character and the full-width colon take three in UTF-8.
  EXPECT_EQ(prd.size(), 87u);
  EXPECT_TRUE(prd.starts_with("# PRD：\n\n## 背景与问题\n"));
  EXPECT_EQ(read(dir() / "Bug 报告.md").size(), 111u);
  EXPECT_TRUE(read(dir() / "Bug 报告.md").starts_with("# Bug：\n\n## 现象\n"));
}

TEST_F(TemplatesTest, FailedSeedingLeavesNoMarkerAndIsTriedAgain) {
  // A templates folder where nothing can be created, not even by root.
  fs::create_directories(dir().parent_path());
  fs::create_directory_symlink("/proc", dir());
  // The folder already exists through the link, so it is the creation of the first template that
  // fails.
  const Result<void> seeded = seed_project_templates(root(), false);
  ASSERT_FALSE(seeded.has_value());
  EXPECT_EQ(seeded.error().kind(), AppError::Kind::Io);

  // Removes the link itself, not what it points to, so that a real folder can take its place.
  fs::remove(dir());
  fs::create_directory(dir());
  ASSERT_TRUE(seed_project_templates(root(), false).has_value());
  EXPECT_EQ(list_template_names(root()), (Names{"Bug report", "PRD"}));
  EXPECT_TRUE(fs::exists(dir() / ".project-seeded"));
}

}  // namespace
}  // namespace tamsel::templates
