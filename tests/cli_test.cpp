// The built `tamsel` executable run as a shell runs it: through pipes, with its real
// standard streams. Checks that standard output carries only the answer.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "test_util.h"

namespace {

namespace fs = std::filesystem;

// TAMSEL_BIN when the test runner names it, else the executable beside this test binary.
fs::path tamsel_binary() {
  // An empty variable counts as unset.
  if (const char* bin = std::getenv("TAMSEL_BIN"); bin != nullptr && *bin != '\0') return bin;
  // Resolving the link gives the test binary's own folder, whatever the working directory is.
  return fs::read_symlink("/proc/self/exe").parent_path() / "tamsel";
}

std::string quoted(const std::string& text) {
  std::string q = "'";
  // Nothing can be escaped inside single quotes, so each quote closes the word, adds an escaped
  // quote and opens it again: it's becomes 'it'\''s'.
  for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// A file that cannot be opened reads as an empty text.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Shell {
  // Stays -1 when the shell did not exit normally, for example when a signal ended it.
  int code = -1;
  std::string out;
  std::string err;
};

class CommandLineProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(bin)) GTEST_SKIP() << "no tamsel executable at " << bin;
    tamsel::test::write_file(vault / "notes" / "a.md", "# A\n\n- [ ] one\n");
    fs::create_directories(vault / ".tamsel");
    // The access entry is keyed by the vault's path and lies under the folder that sh passes as
    // APPDATA.
    tamsel::test::write_file(dir.path() / "appdata" / "app.tamsel" / "config.json",
                             "{\"cliAccess\":{" + quoted_json(vault.string()) + ":\"readWrite\"}}");
  }

  // Adds the quotes but escapes nothing, so the text must hold no quote, backslash or control
  // character.
  static std::string quoted_json(const std::string& text) { return "\"" + text + "\""; }

  // Runs `line` under /bin/sh with "$T" naming the executable and a private per-user folder.
  Shell sh(const std::string& line) {
    const fs::path out = dir.path() / "out";
    const fs::path err = dir.path() / "err";
    // The line is quoted as one word, so the outer shell leaves $T and $V for the inner one to
    // expand. The redirections belong to the outer command and so cover a whole pipeline.
    const std::string command = "APPDATA=" + quoted((dir.path() / "appdata").string()) + " T=" + quoted(bin.string()) +
                                " V=" + quoted(vault.string()) + " /bin/sh -c " + quoted(line) + " >" +
                                quoted(out.string()) + " 2>" + quoted(err.string()) + " </dev/null";
    const int status = std::system(command.c_str());
    return Shell{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_text(out), read_text(err)};
  }

  // Declared before the vault path, whose initializer uses it.
  tamsel::test::TempDir dir;
  fs::path vault = dir.path() / "V";
  fs::path bin = tamsel_binary();
};

TEST_F(CommandLineProcess, AnswersOnCleanStandardStreams) {
  const Shell version = sh("\"$T\" --version");
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out, "tamsel 0.17.0\n");
  EXPECT_EQ(version.err, "");

  const Shell failed = sh("\"$T\" read --vault \"$V\"");
  EXPECT_EQ(failed.code, 1);
  EXPECT_EQ(failed.out, "");
  EXPECT_EQ(failed.err, "tamsel: a path is required\n");

  // Anything else is the desktop application's, which needs a display.
  const Shell desktop = sh("env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR=\"$APPDATA\" \"$T\" notes.md");
  // With WAYLAND_DISPLAY unset a client may still try the default socket in XDG_RUNTIME_DIR, so
  // that points at a folder without one.
  EXPECT_EQ(desktop.code, 1);
  EXPECT_EQ(desktop.out, "");
  EXPECT_EQ(desktop.err.rfind("tamsel: cannot open a display", 0), 0u) << desktop.err;
}

TEST_F(CommandLineProcess, TextComesThroughPipes) {
  const Shell added = sh("printf 'shipped\\n' | \"$T\" append a.md --vault \"$V\"");
  EXPECT_EQ(added.code, 0) << added.err;
  EXPECT_EQ(added.err, "");
  EXPECT_EQ(read_text(vault / "notes" / "a.md"), "# A\n\n- [ ] one\nshipped\n");

  // The pipeline's exit code would be that of tail, so only the output is checked.
  const Shell read = sh("\"$T\" read a.md --vault \"$V\" | tail -n 1");
  EXPECT_EQ(read.out, "shipped\n");

  // The input ends after one request, and the server is expected to answer it and then exit with
  // 0.
  const Shell mcp = sh("printf '{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\\n' | \"$T\" mcp --vault \"$V\"");
  EXPECT_EQ(mcp.code, 0);
  EXPECT_EQ(mcp.out, "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}\n");
  EXPECT_EQ(mcp.err, "tamsel mcp: " + vault.string() + " (read & write)\n");
}

}  // namespace
