#include "platform/user_dirs.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>

#include "test_util.h"

namespace tamsel::platform {
namespace {

namespace fs = std::filesystem;

Env env_of(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

unsigned mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

TEST(UserDirsTest, FolderChoice) {
  struct Case {
    std::map<std::string, std::string> vars;
    std::optional<fs::path> expected;
  };
  const Case cases[] = {
      {{{"APPDATA", "/r"}, {"XDG_CONFIG_HOME", "/x"}, {"HOME", "/h"}}, "/r/app.tamsel"},
      {{{"APPDATA", ""}, {"XDG_CONFIG_HOME", "/x"}, {"HOME", "/h"}}, "/x/app.tamsel"},
      {{{"XDG_CONFIG_HOME", "rel"}, {"HOME", "/h"}}, "/h/.config/app.tamsel"},
      {{{"XDG_CONFIG_HOME", ""}, {"HOME", "/h"}}, "/h/.config/app.tamsel"},
      {{{"HOME", ""}}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(user_folder_path(env_of(c.vars)), c.expected);
  }
}

TEST(UserDirsTest, EnsureCreatesPrivateFolderAndParents) {
  test::TempDir tmp;
  const Env env = env_of({{"HOME", (tmp.path() / "home").string()}});
  auto dir = ensure_user_folder(env);
  ASSERT_TRUE(dir) << dir.error();
  EXPECT_EQ(*dir, tmp.path() / "home/.config/app.tamsel");
  EXPECT_EQ(mode_of(*dir), 0700u);
  EXPECT_EQ(mode_of(tmp.path() / "home/.config"), 0700u);
  // An existing folder is no error and keeps its contents.
  test::write_file(*dir / "config.json", "{}");
  ASSERT_TRUE(ensure_user_folder(env));
  EXPECT_TRUE(fs::exists(*dir / "config.json"));
}

TEST(UserDirsTest, EnsureFailures) {
  auto none = ensure_user_folder(env_of({}));
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), AppError::other("unknown path"));

  test::TempDir tmp;
  test::write_file(tmp.path() / "app.tamsel", "not a folder");
  auto blocked = ensure_user_folder(env_of({{"APPDATA", tmp.path().string()}}));
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().kind(), AppError::Kind::Io);
}

TEST(UserDirsTest, HomeFolder) {
  EXPECT_EQ(home_folder(env_of({{"HOME", "/h"}, {"USERPROFILE", "/p"}})), fs::path("/h"));
  EXPECT_EQ(home_folder(env_of({{"HOME", ""}, {"USERPROFILE", "/p"}})), fs::path(""));
  EXPECT_EQ(home_folder(env_of({{"USERPROFILE", "/p"}})), fs::path("/p"));
  EXPECT_EQ(home_folder(env_of({})), std::nullopt);
}

}  // namespace
}  // namespace tamsel::platform
