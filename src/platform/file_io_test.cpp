#include "platform/file_io.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include "test_util.h"

namespace tamsel::platform {
namespace {
namespace fs = std::filesystem;

std::size_t entries_in(const fs::path& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(PlatformFileIo, AtomicWriteReplacesAndKeepsTheMode) {
  test::TempDir dir;
  const fs::path file = dir.path() / "note.md";
  test::write_file(file, "old");
  ::chmod(file.c_str(), 0640);
  ASSERT_TRUE(write_file_atomic(file, "new text"));
  EXPECT_EQ(*read_file(file), "new text");
  struct stat st {};
  ::stat(file.c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(entries_in(dir.path()), 1u) << "no temporary file is left behind";
}

TEST(PlatformFileIo, AtomicWriteThroughALinkKeepsTheLink) {
  test::TempDir dir;
  test::write_file(dir.path() / "real.md", "old");
  fs::create_symlink(dir.path() / "real.md", dir.path() / "link.md");
  ASSERT_TRUE(write_file_atomic(dir.path() / "link.md", "new"));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link.md"));
  EXPECT_EQ(*read_file(dir.path() / "real.md"), "new");
}

TEST(PlatformFileIo, AtomicWriteOfANameNearTheLengthLimit) {
  test::TempDir dir;
  const fs::path file = dir.path() / (std::string(250, 'n') + ".md");
  test::write_file(file, "old");
  ASSERT_TRUE(write_file_atomic(file, "new"));
  EXPECT_EQ(*read_file(file), "new");
}

TEST(PlatformFileIo, FailedAtomicWriteLeavesTheOldFileWhole) {
  test::TempDir dir;
  const fs::path file = dir.path() / "note.md";
  const std::string old_text(4096, 'o');
  test::write_file(file, old_text);
  // Tests run as root, where permission bits stop nothing: a file-size limit makes the
  // write of the temporary file fail instead.
  struct rlimit saved {};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  const auto saved_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 1024;
  ::setrlimit(RLIMIT_FSIZE, &small);
  const Result<void> written = write_file_atomic(file, std::string(8192, 'n'));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, saved_handler);

  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().kind(), AppError::Kind::Io);
  EXPECT_EQ(*read_file(file), old_text);
  EXPECT_EQ(entries_in(dir.path()), 1u);
}

TEST(PlatformFileIo, ReadTextRefusesInvalidUtf8) {
  test::TempDir dir;
  test::write_file(dir.path() / "bad.md", "a\xff");
  const auto text = read_text_file(dir.path() / "bad.md");
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().message(), "io error: stream did not contain valid UTF-8");
  EXPECT_EQ(*read_file_prefix(dir.path() / "bad.md", 1), "a");
}

TEST(PlatformFileIo, CreateExclusiveRefusesAnExistingFile) {
  test::TempDir dir;
  ASSERT_TRUE(create_file_exclusive(dir.path() / "x", "1"));
  const auto again = create_file_exclusive(dir.path() / "x", "2");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().io_error()->code, EEXIST);
  EXPECT_EQ(*read_file(dir.path() / "x"), "1");
  fs::create_symlink(dir.path() / "nowhere", dir.path() / "dangling");
  EXPECT_FALSE(create_file_exclusive(dir.path() / "dangling", "3"));
  EXPECT_FALSE(fs::exists(dir.path() / "nowhere"));
  EXPECT_EQ(entries_in(dir.path()), 2u) << "no temporary file is left behind";
}

// A new file appears whole or not at all: a write that fails halfway (here past the file
// size limit) leaves neither the file nor its temporary file.
TEST(PlatformFileIo, FailedCreateLeavesNothing) {
  test::TempDir dir;
  Result<void> made;
  {
    const test::FileSizeLimit limit(1024);
    made = create_file_exclusive(dir.path() / "big.md", std::string(8192, 'b'));
  }
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().io_error()->code, EFBIG);
  EXPECT_EQ(entries_in(dir.path()), 0u);
}

TEST(PlatformFileIo, TempFileNamesAreRecognisedExactly) {
  const struct {
    std::string_view name;
    std::optional<std::optional<std::uint32_t>> writer;  // outer none: not a temporary name
  } cases[] = {
      {".tamsel-tmp-0123456789abcdef", std::optional<std::uint32_t>()},
      {".tamsel-tmp-4242-0123456789abcdef", 4242u},
      {".tamsel-tmp-4294967295-0123456789abcdef", 4294967295u},
      {".tamsel-tmp-4294967296-0123456789abcdef", std::nullopt},
      {".tamsel-tmp-042-0123456789abcdef", std::nullopt},
      {".tamsel-tmp--0123456789abcdef", std::nullopt},
      {".tamsel-tmp-12x-0123456789abcdef", std::nullopt},
      {".tamsel-tmp-120123456789abcdef", std::nullopt},
      {".tamsel-tmp-0123456789ABCDEF", std::nullopt},
      {".tamsel-tmp-0123456789abcde", std::nullopt},
      {".tamsel-tmp-", std::nullopt},
      {".tamsel-tmp-0123456789abcdef0", std::nullopt},
      {"tamsel-tmp-0123456789abcdef", std::nullopt},
      {"a.md", std::nullopt},
      {".tamsel-tmp-0123456789abcdeg", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_temp_file_name(c.name);
    ASSERT_EQ(parsed.has_value(), c.writer.has_value()) << c.name;
    if (parsed) {
      EXPECT_EQ(parsed->writer, *c.writer) << c.name;
    }
    EXPECT_EQ(is_temp_file_name(c.name), parsed.has_value()) << c.name;
  }
}

}  // namespace
}  // namespace tamsel::platform

namespace tamsel::platform {
namespace {

TEST(PlatformFileIo, OverwriteShortensAndCreates) {
  test::TempDir dir;
  const std::filesystem::path file = dir.path() / "counts.json";
  ASSERT_TRUE(overwrite_file(file, "{\"a\":10}", 0600));
  ASSERT_TRUE(overwrite_file(file, "{}", 0600));
  EXPECT_EQ(*read_file(file), "{}");
}

}  // namespace
}  // namespace tamsel::platform
