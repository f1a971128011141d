#include "platform/process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "test_util.h"

namespace tamsel::platform {
namespace {

namespace fs = std::filesystem;

class ProcessTest : public ::testing::Test {
 protected:
  // A shell script that writes each of its arguments on a line of `out`, says something on
  // standard output, and exits with `code`.
  fs::path script(int code) {
    const fs::path path = dir.path() / "helper";
    test::write_file(path, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + out.string() +
                               "'; done\necho noise\nexit " + std::to_string(code) + "\n");
    fs::permissions(path, fs::perms::owner_all);
    return path;
  }
  std::string written() const {
    std::ifstream in(out);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  test::TempDir dir;
  fs::path out = dir.path() / "args.txt";
};

TEST_F(ProcessTest, ArgumentsReachTheProgramUnchangedWithoutAShell) {
  const fs::path helper = script(0);
  auto code = run_program_and_wait(helper.string(), {"a b", "$(touch pwned)", "x;y", ""});
  ASSERT_TRUE(code) << code.error().message();
  EXPECT_EQ(*code, 0);
  EXPECT_EQ(written(), "a b\n$(touch pwned)\nx;y\n\n");
  EXPECT_FALSE(fs::exists(dir.path() / "pwned"));
  EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(ProcessTest, TheExitCodeAndAStartFailureAreReported) {
  EXPECT_EQ(*run_program_and_wait(script(7).string(), {}), 7);
  auto missing = run_program_and_wait((dir.path() / "no-such-program").string(), {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), AppError::io_errno(ENOENT));
  auto not_on_path = run_program_and_wait("tamsel-no-such-program-on-path", {});
  ASSERT_FALSE(not_on_path);
  EXPECT_EQ(not_on_path.error().kind(), AppError::Kind::Io);
}

TEST_F(ProcessTest, CapturedRunsKeepEachStreamApartAndOnlyItsFirstBytes) {
  auto run = run_captured("/bin/sh", {"-c", "printf 'out-%s' \"$1\"; printf 'err-long' >&2; exit 4", "sh", "a b"},
                          std::chrono::seconds(10), 7);
  ASSERT_TRUE(run) << run.error().message();
  EXPECT_FALSE(run->timed_out);
  EXPECT_EQ(run->exit_code, 4);
  EXPECT_EQ(run->out, "out-a b");
  EXPECT_EQ(run->err, "err-lon");

  auto missing = run_captured((dir.path() / "no-such-program").string(), {}, std::chrono::seconds(1), 10);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), AppError::io_errno(ENOENT));
}

// The program itself is gone, but what it started still holds its output open: the time
// limit ends that too.
TEST_F(ProcessTest, ATimedOutRunEndsTheWholeProcessGroup) {
  auto run = run_captured("/bin/sh", {"-c", "sleep 30 & echo $! > \"$1\"", "sh", out.string()},
                          std::chrono::milliseconds(500), 100);
  ASSERT_TRUE(run) << run.error().message();
  EXPECT_TRUE(run->timed_out);
  const pid_t child = std::stoi(written());
  bool ended = false;
  for (int i = 0; i < 200 && !ended; ++i) {
    std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
    std::string line;
    ended = !std::getline(stat, line) || line.find(") Z") != std::string::npos;
    if (!ended) usleep(10000);
  }
  EXPECT_TRUE(ended);
}

}  // namespace
}  // namespace tamsel::platform
