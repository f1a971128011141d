/*
 * Checks the asset scope against real files, folders and symbolic links, and the URL decoding
 * against plain strings. The scope tests build a small tree, allow part of it and ask for paths
 * inside, outside and leading out. Refusal and absence are told apart by the error kind: Other for
 * an existing file that is out of scope, NotFound where no file is reached.
 */
#include "shell/asset_scope.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "test_util.h"

namespace tamsel::shell {
namespace {

namespace fs = std::filesystem;

TEST(AssetScope, ServesOnlyFilesInsideAnAllowedFolderAfterResolvingLinks) {
  test::TempDir dir;
  const fs::path assets = dir.path() / "Vault" / ".tamsel" / "assets";
  fs::create_directories(assets / "deep");
  test::write_file(assets / "pic.png", "png");
  test::write_file(assets / "deep" / "pic.png", "png");
  test::write_file(dir.path() / "secret.png", "secret");
  // Two ways out of the allowed folder: a link to a file, and a link to a folder above it.
  fs::create_symlink(dir.path() / "secret.png", assets / "link.png");
  fs::create_directory_symlink(dir.path(), assets / "up");

  AssetScope scope;
  EXPECT_FALSE(scope.resolve(assets / "pic.png").has_value());  // nothing is allowed at start
  scope.allow_directory(assets, true);
  // The result is the resolved path, so this equality also needs the temporary folder's path to be
  // free of links.
  EXPECT_EQ(scope.resolve(assets / "pic.png").value(), assets / "pic.png");
  EXPECT_EQ(scope.resolve(assets / "deep" / "pic.png").value(), assets / "deep" / "pic.png");
  // All four name the same existing file: by the file link, through the folder link, by three ".."
  // steps from assets up to the temporary folder, and directly. Each therefore has to fail as out
  // of scope, not as missing.
  for (const fs::path& out : {assets / "link.png", assets / "up" / "secret.png", assets / ".." / ".." / ".." / "secret.png",
                              dir.path() / "secret.png"}) {
    const auto r = scope.resolve(out);
    ASSERT_FALSE(r.has_value()) << out;
    EXPECT_EQ(r.error().kind(), AppError::Kind::Other) << out;
  }
  // Existence is checked before the scopes, so a missing file is NotFound even inside an allowed
  // folder.
  EXPECT_EQ(scope.resolve(assets / "missing.png").error().kind(), AppError::Kind::NotFound);
  EXPECT_EQ(scope.resolve(assets / "deep").error().kind(), AppError::Kind::NotFound);  // a folder is no file
  EXPECT_FALSE(scope.resolve("relative/pic.png").has_value());

  AssetScope flat;
  flat.allow_directory(assets, false);
  EXPECT_TRUE(flat.resolve(assets / "pic.png").has_value());
  // Without `recursive` the file's parent must be the folder itself, and here it is "deep".
  EXPECT_FALSE(flat.resolve(assets / "deep" / "pic.png").has_value());
  // Entries add up: allowing one file leaves the folder's entry in force.
  flat.allow_file(dir.path() / "secret.png");
  EXPECT_TRUE(flat.resolve(dir.path() / "secret.png").has_value());
}

TEST(AssetScope, APicturesScopeServesPicturesOnlyAndNeverTheWholeDisk) {
  test::TempDir dir;
  test::write_file(dir.path() / "a.PNG", "png");
  test::write_file(dir.path() / "b.svg", "svg");
  test::write_file(dir.path() / "notes.md", "text");
  test::write_file(dir.path() / "deep" / "c.jpg", "jpg");
  // The link has a picture's name but its target does not, and the target's name decides.
  fs::create_symlink(dir.path() / "notes.md", dir.path() / "notes.png");
  fs::create_directory_symlink("/", dir.path() / "root");

  AssetScope scope;
  scope.allow_images(dir.path(), false);
  EXPECT_TRUE(scope.resolve(dir.path() / "a.PNG").has_value());
  EXPECT_TRUE(scope.resolve(dir.path() / "b.svg").has_value());
  EXPECT_FALSE(scope.resolve(dir.path() / "notes.md").has_value());
  EXPECT_FALSE(scope.resolve(dir.path() / "notes.png").has_value());
  EXPECT_FALSE(scope.resolve(dir.path() / "deep" / "c.jpg").has_value());

  // A folder that has come to lead to "/" opens nothing.
  AssetScope rooted;
  // The picture exists and lies below "/", so a recursive match would serve it; the refusal comes
  // from skipping a pictures entry that resolves to the root.
  rooted.allow_images(dir.path() / "root", true);
  EXPECT_FALSE(rooted.resolve(dir.path() / "a.PNG").has_value());
}

TEST(AssetScope, ReadsThePathOfAnAssetUrl) {
  EXPECT_EQ(asset_url_path("asset://localhost/tmp/My%20Vault/a.png"), fs::path("/tmp/My Vault/a.png"));
  // The slash ending the prefix is kept and "%2F" adds a second, hence "//tmp"; the query and
  // fragment are cut off.
  EXPECT_EQ(asset_url_path("asset://localhost/%2Ftmp%2Fa.png?x=1#y"), fs::path("//tmp/a.png"));
  // An encoded NUL and a bad hex digit each void the whole URL, as do another host and another
  // scheme.
  EXPECT_EQ(asset_url_path("asset://localhost/a%00b"), fs::path());
  EXPECT_EQ(asset_url_path("asset://localhost/a%zz"), fs::path());
  EXPECT_EQ(asset_url_path("asset://other/tmp/a.png"), fs::path());
  EXPECT_EQ(asset_url_path("file:///tmp/a.png"), fs::path());
}

}  // namespace
}  // namespace tamsel::shell
