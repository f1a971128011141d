// `tamsel mcp` given lines of 57 MiB, near the line limit, on its real standard input: each
// is answered (or, for a line that is no message, passed over) and the line after it is
// served, in a child process whose address space may grow by at most four times the line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "mcp/mcp.h"
#include "platform/clock.h"
#include "test_util.h"

namespace tamsel::cli {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kLineBytes = std::size_t{57} << 20;
constexpr std::string_view kPing = R"({"jsonrpc":"2.0","id":9,"method":"ping"})";
constexpr std::string_view kPong = R"({"id":9,"jsonrpc":"2.0","result":{}})";

// Bytes of address space this process has mapped.
std::size_t mapped_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  statm >> pages;
  return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Writes `head`, then `unit` as often as fits a line of kLineBytes with `tail`, then
// `tail`, a line feed and the ping; never holds the line in memory.
void write_input(const fs::path& path, std::string_view head, std::string_view unit, std::string_view tail) {
  std::ofstream out(path, std::ios::binary);
  out << head;
  std::string block;
  for (std::size_t i = 0; i < 65536 / unit.size(); ++i) block += unit;
  const std::size_t units = (kLineBytes - head.size() - tail.size()) / unit.size();
  const std::size_t per_block = block.size() / unit.size();
  for (std::size_t done = 0; done < units; done += per_block) {
    out.write(block.data(), static_cast<std::streamsize>(std::min(per_block, units - done) * unit.size()));
  }
  out << tail << '\n' << kPing << '\n';
  ASSERT_TRUE(out.good());
}

class McpLongLine : public ::testing::Test {
 protected:
  McpLongLine() {
    fs::create_directories(vault / "notes");
    fs::create_directories(vault / ".tamsel");
  }

  // Serves `input` as standard input in a child process whose address space may grow by
  // four times the line; gives its exit code (-1 when it did not end normally) and what
  // it wrote to standard output.
  std::pair<int, std::string> serve_in_child(const fs::path& input) {
    const fs::path output = dir.path() / "out";
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int in = ::open(input.c_str(), O_RDONLY);
      const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int null = ::open("/dev/null", O_WRONLY);
      if (in < 0 || out < 0 || null < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(null, 2) < 0) _exit(90);
      // Under AddressSanitizer freed blocks stay mapped for a while before they are
      // reused; what is limited here is then a little more than the live memory.
      rlimit limit{};
      if (::getrlimit(RLIMIT_AS, &limit) != 0) _exit(91);
      limit.rlim_cur = mapped_bytes() + 4 * kLineBytes;
      if (::setrlimit(RLIMIT_AS, &limit) != 0) _exit(92);
      platform::FixedClock clock{1'760'000'000'000};
      const platform::Env env = test::env_of({{"APPDATA", (dir.path() / "appdata").string()}, {"DO_NOT_TRACK", "1"}});
      usage::UsageCounter usage(env, clock);
      const int code = run_mcp_stdio(VaultContext{vault, CliAccess::Full}, std::cin, std::cout, std::cerr, clock, env, usage);
      std::cout.flush();
      _exit(code);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    std::ifstream in(output, std::ios::binary);
    std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, written};
  }

  test::TempDir dir;
  fs::path vault = dir.path() / "V";
  fs::path input = dir.path() / "in";
};

TEST_F(McpLongLine, AMessageWithALongStringIsAnswered) {
  write_input(input, R"({"jsonrpc":"2.0","id":1,"method":"ping","params":{"pad":")", "x", R"("}})");
  const auto [code, out] = serve_in_child(input);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(out, R"({"id":1,"jsonrpc":"2.0","result":{}})" "\n" + std::string(kPong) + "\n");
}

TEST_F(McpLongLine, AMessageOfManySmallValuesIsRefusedAsUnreadable) {
  write_input(input, R"({"jsonrpc":"2.0","id":1,"method":"ping","params":[0)", ",0", "]}");
  const auto [code, out] = serve_in_child(input);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(out, R"({"error":{"code":-32700,"message":"parse error"},"id":null,"jsonrpc":"2.0"})" "\n" +
                     std::string(kPong) + "\n");
}

TEST_F(McpLongLine, AnArrayOfManyObjectsIsNoMessageAndGetsNoAnswer) {
  write_input(input, "[{}", ",{}", "]");
  const auto [code, out] = serve_in_child(input);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(out, std::string(kPong) + "\n");
}

}  // namespace
}  // namespace tamsel::cli
