/*
 * Checks which files reach the opener, using a recording function in place of the desktop
 * launcher. Accepted files are compared by path and MIME type, refused ones by their error.
 */
#include "documents/open_image.h"

#include <gtest/gtest.h>

#include "test_util.h"

namespace tamsel::documents {
namespace {

namespace fs = std::filesystem;

TEST(OpenLocalImage, OpensOnlyFilesWhoseBytesAreAnImage) {
  test::TempDir dir;
  // The length is given explicitly, and the upper-case extension shows that letter case does not
  // matter.
  test::write_file(dir.path() / "photo.JPG", std::string("\xFF\xD8\xFF\xE0", 4));
  test::write_file(dir.path() / "my cat.gif", "GIF87a....");
  test::write_file(dir.path() / "fake.png", "#!/bin/sh\necho hi\n");
  test::write_file(dir.path() / "empty.png", "");
  std::vector<std::pair<fs::path, std::string>> opened;
  const OpenWithDefault record = [&](const fs::path& p, std::string_view mime) -> Result<void> {
    opened.emplace_back(p, std::string(mime));
    return {};
  };

  ASSERT_TRUE(open_local_image((dir.path() / "photo.JPG").string(), record));
  // The same folder is reached through a file URL, where %20 has to become the space in the name.
  ASSERT_TRUE(open_local_image("file://" + dir.path().string() + "/my%20cat.gif", record));
  EXPECT_EQ(opened, (std::vector<std::pair<fs::path, std::string>>{{dir.path() / "photo.JPG", "image/jpeg"},
                                                                   {dir.path() / "my cat.gif", "image/gif"}}));

  for (const char* name : {"fake.png", "empty.png"}) {
    const std::string path = (dir.path() / name).string();
    EXPECT_EQ(open_local_image(path, record).error().message(), "invalid input: not an image: " + path);
  }
  EXPECT_EQ(open_local_image("pics/a.png", record).error().message(), "invalid path: pics/a.png");
  EXPECT_EQ(open_local_image(dir.path().string(), record).error().kind(), AppError::Kind::NotFound);
  // Still two entries, so none of the four refused sources reached the opener.
  EXPECT_EQ(opened.size(), 2u);
}

}  // namespace
}  // namespace tamsel::documents
