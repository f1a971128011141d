#include "vault_setup/agent_guide.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <fstream>

#include "test_util.h"

namespace tamsel::agent_guide {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(AgentGuide, BothFilesAreWrittenByteForByteWhenMissing) {
  test::TempDir dir;
  ASSERT_TRUE(write_agent_guide(dir.path()));
  const std::string agents = read(dir.path() / "AGENTS.md");
  EXPECT_EQ(agents.size(), 2402u);
  EXPECT_TRUE(agents.starts_with("# Notes vault — agent guide\n\nThis folder is a **Tamsel** vault"));
  EXPECT_TRUE(agents.ends_with("`set_issue_priority`, `move_issue`) over editing those lines by hand.\n\n"));
  EXPECT_EQ(agents.find('\r'), std::string::npos);
  EXPECT_EQ(read(dir.path() / "CLAUDE.md"), "@AGENTS.md\n");
  EXPECT_EQ(agents, agents_guide_text());
}

TEST(AgentGuide, AnythingAlreadyThereIsLeftAlone) {
  test::TempDir dir;
  test::write_file(dir.path() / "AGENTS.md", "mine");
  ASSERT_TRUE(write_agent_guide(dir.path()));
  EXPECT_EQ(read(dir.path() / "AGENTS.md"), "mine");
  EXPECT_EQ(read(dir.path() / "CLAUDE.md"), "@AGENTS.md\n");

  test::TempDir folder;
  fs::create_directory(folder.path() / "AGENTS.md");
  // A dangling link is not followed: nothing is created where it points.
  fs::create_symlink(folder.path() / "elsewhere.md", folder.path() / "CLAUDE.md");
  ASSERT_TRUE(write_agent_guide(folder.path()));
  EXPECT_TRUE(fs::is_directory(folder.path() / "AGENTS.md"));
  EXPECT_TRUE(fs::is_symlink(folder.path() / "CLAUDE.md"));
  EXPECT_FALSE(fs::exists(folder.path() / "elsewhere.md"));
}

// While the object lives, no file of this process may grow past `bytes`: a longer write fails
// with EFBIG (the signal that would end the process is ignored meanwhile). Unlike a folder
// without write permission, the limit binds the super-user too, so the test runs as root.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &previous_), 0);
    previous_signal_ = std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{std::min(bytes, previous_.rlim_cur), previous_.rlim_max};
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previous_signal_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit previous_{};
  void (*previous_signal_)(int) = SIG_DFL;
};

TEST(AgentGuide, AFailedWriteStopsBeforeTheSecondFile) {
  test::TempDir dir;
  // AGENTS.md does not fit under the limit; CLAUDE.md would, had it been tried.
  const std::size_t limit = 100;
  ASSERT_GT(agents_guide_text().size(), limit);
  ASSERT_LT(claude_pointer_text().size(), limit);
  Result<void> r;
  {
    const FileSizeLimit small(limit);
    r = write_agent_guide(dir.path());
  }
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), AppError::Kind::Io);
  EXPECT_FALSE(fs::exists(dir.path() / "CLAUDE.md"));
  EXPECT_TRUE(fs::is_empty(dir.path())) << "nothing of the failed write stays";
}

}  // namespace
}  // namespace tamsel::agent_guide
