#include "platform/file_ring.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "test_util.h"

namespace tamsel::platform {
namespace {

// Two batches through one ring, the second reusing the slots the first closed: every file
// whole up to the room, a file larger than the room cut at it, an empty file, and files
// that cannot be opened with their own errors while the others of the batch read.
TEST(FileRing, ReadsBatchesOfFilesWithTheirOwnErrors) {
  std::unique_ptr<FileRing> ring = FileRing::open();
  if (!ring) GTEST_SKIP() << "io_uring is not offered here";
  test::TempDir dir;
  std::vector<std::string> names;
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < FileRing::kMaxFiles; ++i) {
    std::string text(i * 997, static_cast<char>('a' + i));
    if (i == 5) text = std::string(FileRing::kFileRoom + 100, 'L');
    names.push_back("n" + std::to_string(i) + ".md");
    texts.push_back(text);
    if (i != 3 && i != 9) test::write_file(dir.path() / names.back(), text);
  }
  ASSERT_EQ(::mkdir((dir.path() / "n9.md").c_str(), 0700), 0);  // a folder: it opens, and its read fails
  const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  for (int round = 0; round < 2; ++round) {
    std::vector<const char*> given;
    for (const std::string& n : names) given.push_back(n.c_str());
    std::vector<FileRing::Read> reads(given.size());
    ASSERT_TRUE(ring->read(folder, given, reads));
    for (std::size_t i = 0; i < names.size(); ++i) {
      SCOPED_TRACE(names[i]);
      if (i == 3) {
        EXPECT_EQ(reads[i].error, ENOENT);
      } else if (i == 9) {
        EXPECT_EQ(reads[i].error, EISDIR);
      } else if (i == 5) {
        EXPECT_EQ(reads[i].error, 0);
        EXPECT_EQ(reads[i].bytes.size(), FileRing::kFileRoom);
      } else {
        EXPECT_EQ(reads[i].error, 0);
        EXPECT_TRUE(reads[i].bytes == texts[i]) << reads[i].bytes.size() << " of " << texts[i].size() << " bytes";
      }
    }
  }
  // A short batch after a full one.
  const char* one[] = {names[2].c_str()};
  FileRing::Read read;
  ASSERT_TRUE(ring->read(folder, one, std::span(&read, 1)));
  EXPECT_TRUE(read.bytes == texts[2]);
  ::close(folder);
}

}  // namespace
}  // namespace tamsel::platform
