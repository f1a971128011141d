#include "platform/trash.h"

#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "test_util.h"

namespace tamsel::platform {
namespace {
namespace fs = std::filesystem;

// GIO reads XDG_DATA_HOME once per process, when it is first asked for it, so every test
// of this process that trashes uses one private folder, named by the process. The answer
// is empty when trashing here would leave that folder: GIO already settled on another data
// folder, or the temporary folder lies on another file system than the home folder (GIO
// then uses a trash at the top of that file system), so the real trash is never touched.
std::string private_trash_problem(fs::path& trash) {
  static const fs::path data = [] {
    const fs::path folder = fs::temp_directory_path() / ("tamsel-test-trash-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
    return folder;
  }();
  static const struct Cleanup {
    ~Cleanup() {
      std::error_code ec;
      fs::remove_all(data, ec);
    }
  } cleanup;
  (void)cleanup;
  trash = data / "Trash";
  if (fs::path(g_get_user_data_dir()) != data) return "GIO's data folder is not the private one";
  struct stat home {}, tmp {};
  if (::stat(g_get_home_dir(), &home) != 0 || ::stat(fs::temp_directory_path().c_str(), &tmp) != 0 ||
      home.st_dev != tmp.st_dev) {
    return "the temporary folder is not on the home folder's file system";
  }
  return {};
}

TEST(PlatformTrash, FileAndFolderGoToThePrivateTrash) {
  fs::path trash;
  if (const std::string problem = private_trash_problem(trash); !problem.empty()) GTEST_SKIP() << problem;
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
  if (const std::string problem = private_trash_problem(trash); !problem.empty()) GTEST_SKIP() << problem;
  test::TempDir tmp;
  const auto trashed = move_to_trash(tmp.path() / "missing.md");
  ASSERT_FALSE(trashed.has_value());
  EXPECT_NE(trashed.error().find("No such file or directory"), std::string::npos) << trashed.error();
}

}  // namespace
}  // namespace tamsel::platform
