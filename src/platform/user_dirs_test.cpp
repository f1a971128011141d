/*
 * Checks how the per-user folder is chosen from an environment, created, and narrowed to its
 * owner. The choice is tested on made-up variables without touching the disk; the other folder
 * tests point HOME or APPDATA into a temporary folder and compare real permission bits, so the
 * user's own folder is never involved.
 */
#include "platform/user_dirs.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <map>

#include "test_util.h"

namespace tamsel::platform {
namespace {

namespace fs = std::filesystem;

TEST(UserDirsTest, FolderChoice) {
  struct Case {
    std::map<std::string, std::string> vars;
    std::optional<fs::path> expected;
  };
  // The rows go down the order of preference: an empty APPDATA gives way to XDG_CONFIG_HOME, and a
  // relative or empty XDG_CONFIG_HOME gives way to HOME. An empty HOME counts as unset here,
  // unlike in home_folder.
  const Case cases[] = {
      {{{"APPDATA", "/r"}, {"XDG_CONFIG_HOME", "/x"}, {"HOME", "/h"}}, "/r/app.tamsel"},
      {{{"APPDATA", ""}, {"XDG_CONFIG_HOME", "/x"}, {"HOME", "/h"}}, "/x/app.tamsel"},
      {{{"XDG_CONFIG_HOME", "rel"}, {"HOME", "/h"}}, "/h/.config/app.tamsel"},
      {{{"XDG_CONFIG_HOME", ""}, {"HOME", "/h"}}, "/h/.config/app.tamsel"},
      {{{"HOME", ""}}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(user_folder_path(test::env_of(c.vars)), c.expected);
  }
}

// Neither home nor .config exists at first, so make_private_dirs has to create three levels, each
// with mode 0700. The second call takes the early return for a folder that is already there.
TEST(UserDirsTest, EnsureCreatesPrivateFolderAndParents) {
  test::TempDir tmp;
  const Env env = test::env_of({{"HOME", (tmp.path() / "home").string()}});
  auto dir = ensure_user_folder(env);
  ASSERT_TRUE(dir) << dir.error();
  EXPECT_EQ(*dir, tmp.path() / "home/.config/app.tamsel");
  EXPECT_EQ(test::mode_of(*dir), 0700u);
  EXPECT_EQ(test::mode_of(tmp.path() / "home/.config"), 0700u);
  // An existing folder is no error and keeps its contents.
  test::write_file(*dir / "config.json", "{}");
  ASSERT_TRUE(ensure_user_folder(env));
  EXPECT_TRUE(fs::exists(*dir / "config.json"));
}

TEST(UserDirsTest, EnsureFailures) {
  auto none = ensure_user_folder(test::env_of({}));
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), AppError::other("unknown path"));

  test::TempDir tmp;
  // A plain file stands where the folder belongs. ensure_user_folder does not accept it as
  // existing, and make_private_dirs then meets it on its walk and answers ENOTDIR, which is of
  // kind Io.
  test::write_file(tmp.path() / "app.tamsel", "not a folder");
  auto blocked = ensure_user_folder(test::env_of({{"APPDATA", tmp.path().string()}}));
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().kind(), AppError::Kind::Io);
}

TEST(UserDirsTest, AnExistingWideFolderIsMadePrivate) {
  test::TempDir tmp;
  const fs::path dir = tmp.path() / "app.tamsel";
  fs::create_directory(dir);
  test::write_file(dir / "config.json", "{}");
  // The mode is set after creation because the umask would have narrowed one given while creating.
  fs::permissions(dir, fs::perms(0777));
  ASSERT_TRUE(ensure_user_folder(test::env_of({{"APPDATA", tmp.path().string()}})));
  EXPECT_EQ(test::mode_of(dir), 0700u);
  EXPECT_TRUE(fs::exists(dir / "config.json"));

  // One group or other bit is enough to cause a change: 0710 & 077 is 010, so the mode becomes
  // 0700. For 0500 the same test gives 0, so the folder is left alone and does not gain the write
  // bit.
  for (const unsigned mode : {0755u, 0710u, 0701u, 0700u, 0500u}) {
    fs::permissions(dir, fs::perms(mode));
    ASSERT_TRUE(make_folder_private(dir)) << std::oct << mode;
    EXPECT_EQ(test::mode_of(dir), mode == 0500u ? 0500u : 0700u) << std::oct << mode;
  }
  // The loop ends at 0500, under which a user other than root could not remove config.json from
  // the folder.
  fs::permissions(dir, fs::perms(0700));
  EXPECT_FALSE(make_folder_private(tmp.path() / "missing"));
  EXPECT_FALSE(make_folder_private(dir / "config.json"));
}

// Root could change the mode of this folder, so the refusal must come from comparing the owner
// with the effective user, before any chmod is tried.
TEST(UserDirsTest, AFolderOfAnotherUserIsLeftAsItIs) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
  test::TempDir tmp;
  const fs::path dir = tmp.path() / "app.tamsel";
  fs::create_directory(dir);
  ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
  fs::permissions(dir, fs::perms(0777));
  // Still the per-user folder for what is not secret ...
  auto ensured = ensure_user_folder(test::env_of({{"APPDATA", tmp.path().string()}}));
  ASSERT_TRUE(ensured) << ensured.error();
  EXPECT_EQ(test::mode_of(dir), 0777u);
  // ... but never private.
  auto made = make_folder_private(dir);
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().message(),
            "the folder " + dir.string() + " belongs to another user and cannot be made private");
  EXPECT_EQ(test::mode_of(dir), 0777u);
}

// Only a variable that is not set falls through to the next: an empty HOME still wins over
// USERPROFILE and gives an empty path.
TEST(UserDirsTest, HomeFolder) {
  EXPECT_EQ(home_folder(test::env_of({{"HOME", "/h"}, {"USERPROFILE", "/p"}})), fs::path("/h"));
  EXPECT_EQ(home_folder(test::env_of({{"HOME", ""}, {"USERPROFILE", "/p"}})), fs::path(""));
  EXPECT_EQ(home_folder(test::env_of({{"USERPROFILE", "/p"}})), fs::path("/p"));
  EXPECT_EQ(home_folder(test::env_of({})), std::nullopt);
}

}  // namespace
}  // namespace tamsel::platform
