/*
 * Checks the token's form, the launcher script and the server's start at set-up. The launcher test
 * installs a script for an executable with an awkward path and runs it through a real /bin/sh, so
 * it needs a built tamsel program. The set-up tests call the start on the fixture's application
 * and then look into McpServer and the settings for what it left.
 */
#include "shell/mcp_control.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "command_fixture.h"
#include "platform/file_io.h"

namespace tamsel {
namespace {
namespace fs = std::filesystem;

// The program beside this test binary, or TAMSEL_BIN.
fs::path tamsel_binary() {
  // An empty TAMSEL_BIN counts as unset.
  if (const char* bin = std::getenv("TAMSEL_BIN"); bin != nullptr && *bin != '\0') return bin;
  return fs::read_symlink("/proc/self/exe").parent_path() / "tamsel";
}

struct ShRun {
  // Stays -1 when no pipe could be made or a signal ended the shell; the child gives 127 when
  // execv fails.
  int code = -1;
  std::string out;
};

// Runs /bin/sh with `args` (no shell between us and it) and collects its standard output.
ShRun run_sh(const std::vector<std::string>& args) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    ::close(fds[0]);
    ::close(fds[1]);
    std::vector<char*> argv;
    std::string sh = "/bin/sh";
    argv.push_back(sh.data());
    // execv takes writable char pointers, hence the copy. It must not grow once its pointers are
    // in argv.
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv("/bin/sh", argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  ShRun run;
  std::array<char, 4096> buffer{};
  // Reads to the end before waiting: a child with more output than the pipe holds would otherwise
  // block while this side waits for it. The end is seen only because the parent has closed its own
  // write end.
  for (ssize_t n; (n = ::read(fds[0], buffer.data(), buffer.size())) > 0;) run.out.append(buffer.data(), n);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(McpToken, SixtyFourLowerCaseHexDigitsNeverRepeated) {
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    auto token = make_mcp_token();
    ASSERT_TRUE(token) << token.error();
    EXPECT_TRUE(std::regex_match(*token, std::regex("[0-9a-f]{64}"))) << *token;
    seen.insert(*token);
  }
  EXPECT_EQ(seen.size(), 20u);
}

TEST(CliShim, PathListsFolderComparesComponents) {
  const fs::path folder = "/home/u/.local/bin";
  struct Case {
    std::optional<std::string> path;
    bool listed;
  };
  // The lone colon stands for two empty entries. The last two cases are a child and the parent of
  // the folder, so neither a longer nor a shorter path counts as a match.
  const Case cases[] = {
      {std::nullopt, false},
      {"", false},
      {":", false},
      {"/home/u/.local/bin", true},
      {"/usr/bin:/home/u/.local/bin/", true},
      {"/usr/bin://home//u/.local/bin//:", true},
      {"/home/U/.local/bin", false},        // letter case counts
      {"home/u/.local/bin", false},         // relative is another folder
      {"/home/u/.local/bin/tamsel", false},
      {"/home/u/.local", false},
  };
  for (const Case& c : cases) EXPECT_EQ(path_lists_folder(c.path, folder), c.listed) << c.path.value_or("(unset)");
}

TEST(CliShim, LauncherRunsTheNamedExecutableWhateverItsPathHolds) {
  const fs::path bin = tamsel_binary();
  ASSERT_TRUE(fs::exists(bin)) << bin;
  test::TempDir dir;
  // The space, quotes, dollar sign and backquotes would split, end or expand a path that was
  // unquoted or in double quotes.
  const fs::path odd = dir.path() / "a b'c$HOME`id`\"d" / "tamsel";
  fs::create_directories(odd.parent_path());
  fs::create_symlink(bin, odd);
  const platform::Env env = test::env_of({{"HOME", (dir.path() / "home").string()}});

  auto installed = install_cli_shim(env, odd);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_TRUE(is_own_cli_shim(installed->path, odd));
  const ShRun run = run_sh({installed->path, "--version"});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.out, "tamsel 0.17.0\n");
}

// The set-up start, through the application the commands see.
class McpStartup : public test::CommandFixture {
 protected:
  // With port 0 the tests need no particular port to be free; the one bound is read back from the
  // server.
  void SetUp() override { ASSERT_TRUE(settings_.update([](AppConfig& c) { c.mcpServer.port = 0; })); }
  bool held() {
    std::lock_guard lock(states_.get<McpServer>().mutex);
    return states_.get<McpServer>().server != nullptr;
  }
};

TEST_F(McpStartup, StartsOnlyWhenTheSettingsEnableIt) {
  start_mcp_server_at_startup(app_);
  EXPECT_FALSE(held());
  // The start returned before ensure_mcp_token, so no token was made.
  EXPECT_EQ(settings_.load_config().mcpServer.token, "");

  ASSERT_TRUE(settings_.set_mcp_enabled(true));
  start_mcp_server_at_startup(app_);
  ASSERT_TRUE(held());
  const AppConfig config = settings_.load_config();
  EXPECT_TRUE(config.mcpServer.enabled);
  EXPECT_EQ(config.mcpServer.port, states_.get<McpServer>().server->port());
  EXPECT_EQ(config.mcpServer.token.size(), 64u);

  stop_mcp_server_at_exit(app_);
  EXPECT_FALSE(held());
  EXPECT_TRUE(settings_.load_config().mcpServer.enabled);  // the next launch starts it again
}

TEST_F(McpStartup, AnUnreadableSettingsFileStartsNothingAndIsKept) {
  test::write_file(app_folder() / "config.json", "{ not json");
  start_mcp_server_at_startup(app_);
  EXPECT_FALSE(held());
  // The broken text stays byte for byte: a start that fails must not replace it with fresh
  // settings.
  EXPECT_EQ(platform::read_file(app_folder() / "config.json").value(), "{ not json");
}

}  // namespace
}  // namespace tamsel
