#include "vault_setup/agent_guide.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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

TEST(AgentGuide, AFailedWriteStopsBeforeTheSecondFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the super-user";
  test::TempDir dir;
  fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
  auto r = write_agent_guide(dir.path());
  fs::permissions(dir.path(), fs::perms::owner_all);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), AppError::Kind::Io);
  EXPECT_FALSE(fs::exists(dir.path() / "CLAUDE.md"));
}

}  // namespace
}  // namespace tamsel::agent_guide
