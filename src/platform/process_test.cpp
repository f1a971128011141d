#include "platform/process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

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

}  // namespace
}  // namespace tamsel::platform
