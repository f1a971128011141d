#include "platform/fs.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_io.h"
#include "test_util.h"

namespace tamsel::platform {
namespace {
namespace fs = std::filesystem;

// A folder with a file, a folder, a link to each, a dangling link and a link loop.
class PlatformFsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::write_file(dir() / "dir" / "file.txt", "hello");
    fs::create_directory_symlink(dir() / "dir", dir() / "dir_link");
    fs::create_symlink(dir() / "dir" / "file.txt", dir() / "file_link");
    fs::create_symlink(dir() / "missing", dir() / "dangling");
    fs::create_symlink(dir() / "loop_b", dir() / "loop_a");
    fs::create_symlink(dir() / "loop_a", dir() / "loop_b");
  }
  const fs::path& dir() const { return tmp_.path(); }

  test::TempDir tmp_;
};

TEST_F(PlatformFsTest, CanonicalPathResolvesLinksAndDots) {
  const Result<fs::path> canonical = canonical_path(dir() / "dir_link" / "." / "file.txt");
  ASSERT_TRUE(canonical.has_value()) << canonical.error();
  EXPECT_EQ(canonical->native(), (dir() / "dir" / "file.txt").native());
}

TEST_F(PlatformFsTest, CanonicalPathFailsWithErrnoForWhatCannotBeResolved) {
  for (const char* name : {"missing", "dangling", "dangling/child", "dir/absent.txt"}) {
    const Result<fs::path> canonical = canonical_path(dir() / name);
    ASSERT_FALSE(canonical.has_value()) << name;
    ASSERT_NE(canonical.error().io_error(), nullptr) << name;
    EXPECT_EQ(canonical.error().io_error()->code, ENOENT) << name;
  }
  const Result<fs::path> loop = canonical_path(dir() / "loop_a");
  ASSERT_FALSE(loop.has_value());
  EXPECT_EQ(loop.error().io_error()->code, ELOOP);
}

TEST_F(PlatformFsTest, ExistenceWithAndWithoutFollowingLinks) {
  struct Case {
    const char* name;
    bool exists;
    bool exists_no_follow;
    bool folder;
  };
  const Case cases[] = {
      {"dir", true, true, true},           {"dir/file.txt", true, true, false},
      {"dir_link", true, true, true},      {"file_link", true, true, false},
      {"dangling", false, true, false},    {"loop_a", false, true, false},
      {"missing", false, false, false},    {"dir/file.txt/x", false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(entry_exists(dir() / c.name), c.exists) << c.name;
    EXPECT_EQ(entry_exists_no_follow(dir() / c.name), c.exists_no_follow) << c.name;
    EXPECT_EQ(is_folder(dir() / c.name), c.folder) << c.name;
  }
  EXPECT_FALSE(is_folder(""));
}

TEST_F(PlatformFsTest, StatusOfARegularFile) {
  const fs::path file = dir() / "dir" / "file.txt";
  ASSERT_EQ(chmod(file.c_str(), 0640), 0);
  const timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 123456789}};
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

  const Result<FileStatus> st = status(file, Follow::no);
  ASSERT_TRUE(st.has_value()) << st.error();
  EXPECT_TRUE(st->exists);
  EXPECT_TRUE(st->is_regular);
  EXPECT_FALSE(st->is_dir);
  EXPECT_FALSE(st->is_symlink);
  EXPECT_EQ(st->size, 5u);
  EXPECT_EQ(st->mtime_ms, 1700000000123);
  EXPECT_EQ(st->mode & 07777, 0640u);
  EXPECT_TRUE(S_ISREG(st->mode));
}

TEST_F(PlatformFsTest, StatusBeforeTheEpochRoundsDown) {
  const fs::path file = dir() / "dir" / "file.txt";
  const timespec times[2] = {{0, UTIME_OMIT}, {-2, 500000000}};  // 1.5 s before the epoch
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  const Result<FileStatus> st = status(file, Follow::yes);
  ASSERT_TRUE(st.has_value()) << st.error();
  EXPECT_EQ(st->mtime_ms, -1500);
}

TEST_F(PlatformFsTest, StatusFollowsLinksOnlyWhenAsked) {
  const Result<FileStatus> followed = status(dir() / "dir_link", Follow::yes);
  ASSERT_TRUE(followed.has_value()) << followed.error();
  EXPECT_TRUE(followed->is_dir);
  EXPECT_FALSE(followed->is_symlink);

  const Result<FileStatus> own = status(dir() / "dir_link", Follow::no);
  ASSERT_TRUE(own.has_value()) << own.error();
  EXPECT_TRUE(own->exists);
  EXPECT_TRUE(own->is_symlink);
  EXPECT_FALSE(own->is_dir);

  // The link and its target are the same entry to a walk that remembers folders.
  const Result<FileStatus> target = status(dir() / "dir", Follow::yes);
  ASSERT_TRUE(target.has_value());
  EXPECT_EQ(followed->device, target->device);
  EXPECT_EQ(followed->inode, target->inode);
}

TEST_F(PlatformFsTest, StatusOfNothingIsNotAnError) {
  for (const char* name : {"missing", "dangling", "dir/file.txt/child"}) {
    const Result<FileStatus> st = status(dir() / name, Follow::yes);
    ASSERT_TRUE(st.has_value()) << name << ": " << st.error();
    EXPECT_FALSE(st->exists) << name;
  }
  const Result<FileStatus> dangling = status(dir() / "dangling", Follow::no);
  ASSERT_TRUE(dangling.has_value());
  EXPECT_TRUE(dangling->exists);
  EXPECT_TRUE(dangling->is_symlink);
}

TEST_F(PlatformFsTest, StatusOfALinkLoopIsAnIoError) {
  const Result<FileStatus> st = status(dir() / "loop_a", Follow::yes);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().kind(), AppError::Kind::Io);
  ASSERT_NE(st.error().io_error(), nullptr);
  EXPECT_EQ(st.error().io_error()->code, ELOOP);
}

TEST_F(PlatformFsTest, RenameNoReplaceNeverReplacesWhatIsThere) {
  test::write_file(dir() / "a.txt", "mine");
  fs::create_directory(dir() / "empty");
  // Each of these is "something" at the new name, a dangling link and an empty folder too.
  for (const char* taken : {"dir/file.txt", "dangling", "empty", "file_link"}) {
    const Result<void> renamed = rename_no_replace(dir() / "a.txt", dir() / taken);
    ASSERT_FALSE(renamed.has_value()) << taken;
    ASSERT_NE(renamed.error().io_error(), nullptr) << taken;
    EXPECT_EQ(renamed.error().io_error()->code, EEXIST) << taken;
    EXPECT_TRUE(entry_exists_no_follow(dir() / taken)) << taken;
  }
  EXPECT_EQ(read_file(dir() / "dir" / "file.txt").value(), "hello");
  EXPECT_EQ(read_file(dir() / "a.txt").value(), "mine");

  // A free name takes files, folders and links alike (a link is moved, not followed).
  ASSERT_TRUE(rename_no_replace(dir() / "a.txt", dir() / "b.txt").has_value());
  ASSERT_TRUE(rename_no_replace(dir() / "empty", dir() / "moved").has_value());
  ASSERT_TRUE(rename_no_replace(dir() / "dangling", dir() / "dangling2").has_value());
  EXPECT_EQ(read_file(dir() / "b.txt").value(), "mine");
  EXPECT_TRUE(is_folder(dir() / "moved"));
  EXPECT_TRUE(fs::is_symlink(dir() / "dangling2"));
  EXPECT_FALSE(entry_exists_no_follow(dir() / "a.txt"));

  const Result<void> gone = rename_no_replace(dir() / "a.txt", dir() / "c.txt");
  ASSERT_FALSE(gone.has_value());
  EXPECT_EQ(gone.error().io_error()->code, ENOENT);
}

// The listing is read in blocks straight from the folder's descriptor: a folder larger than
// one block is listed whole, every time it is listed, with the types the listing gives.
TEST_F(PlatformFsTest, FolderListsEveryEntryWithItsTypeAgainAndAgain) {
  std::map<std::string, Folder::Type> expected = {{"dir", Folder::Type::folder},         {"dir_link", Folder::Type::symlink},
                                                  {"file_link", Folder::Type::symlink},  {"dangling", Folder::Type::symlink},
                                                  {"loop_a", Folder::Type::symlink},     {"loop_b", Folder::Type::symlink}};
  for (int i = 0; i < 1000; ++i) {
    const std::string name = "a note with a long name to fill the listing's blocks " + std::to_string(i) + ".md";
    test::write_file(dir() / name, "");
    expected[name] = Folder::Type::regular;
  }
  Result<Folder> folder = Folder::open(dir());
  ASSERT_TRUE(folder) << folder.error();
  for (int round = 0; round < 2; ++round) {
    const Result<std::vector<Folder::Entry>> entries = folder->list();
    ASSERT_TRUE(entries) << entries.error();
    std::map<std::string, Folder::Type> got;
    for (const Folder::Entry& e : *entries) got[e.name] = e.type;
    EXPECT_EQ(entries->size(), expected.size());
    EXPECT_EQ(got, expected);
  }
  // Block by block, the same entries in the same order.
  const Result<std::vector<Folder::Entry>> listed = folder->list();
  ASSERT_TRUE(listed) << listed.error();
  std::vector<std::string> whole;
  for (const Folder::Entry& e : *listed) whole.push_back(e.name);
  std::vector<std::string> blocked;
  std::size_t blocks = 0;
  ASSERT_TRUE(folder->list_blocks([&](std::vector<Folder::Entry>&& block) {
    ++blocks;
    for (const Folder::Entry& e : block) blocked.push_back(e.name);
  }));
  EXPECT_GT(blocks, 1u);
  EXPECT_EQ(blocked, whole);
  const std::string long_name(NAME_MAX + 1, 'x');
  const Result<FileStatus> too_long = folder->child_status(long_name, Follow::yes);
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().io_error()->code, ENAMETOOLONG);
  const Result<FileStatus> file = folder->child_status("file_link", Follow::no);
  ASSERT_TRUE(file) << file.error();
  EXPECT_TRUE(file->is_symlink);
}

// One buffer reads files of any size one after another: a large one in room made from its
// size, a file whose size says nothing (as in /proc) to its end, a small one after them.
TEST_F(PlatformFsTest, ReadBufferReadsSmallLargeAndSizelessFilesWhole) {
  std::string large;
  for (int i = 0; large.size() < 3 * 1024 * 1024; ++i) large += "line " + std::to_string(i) + "\n";
  test::write_file(dir() / "large.md", large);
  ReadBuffer buffer;
  for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
           {"dir/file.txt", "hello"}, {"large.md", large}, {"dir/file.txt", "hello"}}) {
    const Result<std::string_view> read = buffer.read_file(dir() / name);
    ASSERT_TRUE(read) << read.error();
    EXPECT_TRUE(*read == text) << name << ": " << read->size() << " bytes";
  }
  const Result<std::string_view> status = buffer.read_file("/proc/self/status");
  ASSERT_TRUE(status) << status.error();
  EXPECT_TRUE(status->starts_with("Name:"));
  EXPECT_TRUE(status->ends_with("\n"));
  EXPECT_FALSE(buffer.read_file(dir() / "dir"));
}

// Through a folder, a file is read whole whatever its size: one that ends where a page or
// the first read's room does included, where a read that stops short proves nothing; by
// its listed entry (a plain file or a link to one) and by its name alike.
TEST_F(PlatformFsTest, FolderReadsChildrenOfEverySizeWhole) {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t sizes[] = {0, 1, page - 1, page, page + 1, 2 * page, 7 * page, 64 * 1024 - 1, 64 * 1024,
                               64 * 1024 + 1, 96 * 1024, 3 * 1024 * 1024 + 7};
  const std::filesystem::path files = dir() / "sizes";
  std::map<std::string, std::string> texts;  // by name
  for (const std::size_t size : sizes) {
    std::string text;
    text.reserve(size);
    for (std::size_t i = 0; i < size; ++i) text.push_back(static_cast<char>('a' + (i * 7 + size) % 26));
    const std::string name = "f" + std::to_string(size) + ".md";
    test::write_file(files / name, text);
    std::filesystem::create_symlink(name, files / ("link-" + name));
    texts["link-" + name] = text;
    texts[name] = std::move(text);
  }
  const Result<Folder> folder = Folder::open(files);
  ASSERT_TRUE(folder) << folder.error();
  const Result<std::vector<Folder::Entry>> entries = folder->list();
  ASSERT_TRUE(entries) << entries.error();
  ASSERT_EQ(entries->size(), texts.size());
  ReadBuffer buffer;
  // Twice over, in listing order and back, so that each read finds the room the ones before
  // it left, large and small.
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t i = 0; i < entries->size(); ++i) {
      const Folder::Entry& entry = (*entries)[pass == 0 ? i : entries->size() - 1 - i];
      const std::string& text = texts.at(entry.name);
      const Result<std::string_view> read = folder->read_child(entry, buffer);
      ASSERT_TRUE(read) << read.error();
      EXPECT_TRUE(*read == text) << entry.name << ": read " << read->size() << " of " << text.size() << " bytes";
      const Result<std::string_view> by_name = folder->read_child(entry.name, buffer);
      ASSERT_TRUE(by_name) << by_name.error();
      EXPECT_TRUE(*by_name == text) << entry.name << " by name";
    }
  }
  // Many at a time, in order, the same bytes: plain files and links, a file listed that is
  // gone meanwhile failing alone, more entries than one batch of the kernel's.
  const Folder::Entry gone{"gone.md", Folder::Type::regular};
  std::vector<const Folder::Entry*> all;
  for (const Folder::Entry& e : *entries) all.push_back(&e);
  all.insert(all.begin() + 3, &gone);
  for (int pass = 0; pass < 2; ++pass) {
    std::size_t next = 0;
    folder->read_children(all, buffer, [&](std::size_t i, const Result<std::string_view>& bytes) {
      EXPECT_EQ(i, next++);
      if (all[i] == &gone) {
        EXPECT_FALSE(bytes);
        return;
      }
      ASSERT_TRUE(bytes) << all[i]->name << ": " << bytes.error();
      const std::string& text = texts.at(all[i]->name);
      EXPECT_TRUE(*bytes == text) << all[i]->name << ": read " << bytes->size() << " of " << text.size() << " bytes";
    });
    EXPECT_EQ(next, all.size());
  }
  EXPECT_FALSE(folder->read_child("missing.md", buffer));
  const Result<Folder> above = Folder::open(dir());
  ASSERT_TRUE(above) << above.error();
  EXPECT_FALSE(above->read_child(Folder::Entry{"sizes", Folder::Type::folder}, buffer));
}

}  // namespace
}  // namespace tamsel::platform
