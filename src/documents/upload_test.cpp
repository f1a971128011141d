/*
 * Tests the two text helpers directly and the whole upload through real shell scripts. The
 * RunUpload fixture writes a script, runs it through run_upload_command with TMPDIR pointing at
 * `tmp_`, and checks after each test that `tmp_` holds nothing. Scripts leave their evidence
 * (arguments, modes, process ids) in files beside `tmp_`, because the uploaded image itself is
 * deleted before the call returns.
 */
#include "documents/upload.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/text.h"
#include "platform/file_io.h"
#include "test_util.h"

namespace tamsel::upload {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The mark comes on top of the limit, so a cut text is 20000 characters plus these 12.
constexpr std::string_view kTruncated = "\u2026[truncated]";

TEST(FindUploadUrl, TakesTheLastAddressWordAsTheCommandPrintedIt) {
  struct Case {
    std::string_view output;
    std::optional<std::string> url;
  };
  // Leading "<" and "«" are dropped, but ">," and "»" stay because only quotes, apostrophes, ")"
  // and "]" end an address. A leading "[" stops the dropping, so that word begins with "[" and
  // does not match. The JSON word is cut at its second quote to "url", and the scheme is compared
  // with case.
  const std::vector<Case> cases = {
      {"Uploading...\nUploaded: (https://img.example/a.png)\n", "https://img.example/a.png"},
      {"https://one.example/a\nhttps://two.example/b\r\n", "https://two.example/b"},
      {"http://left.example/a https://right.example/b\n", "https://right.example/b"},
      // Progress printed before the address never wins; after it, words without one are passed over.
      {"50% http://progress.example/x\nhttps://final.example/y\ndone\n", "https://final.example/y"},
      {"link: <https://img.example/a.png>, ok", "https://img.example/a.png>,"},
      {"«https://img.example/ü.png»", "https://img.example/ü.png»"},
      {"[https://img.example/a.png]", std::nullopt},
      {R"({"url":"https://img.example/a.png"})", std::nullopt},
      {"HTTPS://img.example/a.png", std::nullopt},
      {"ftp://img.example/a.png", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(find_upload_url(c.output), c.url) << c.output;
}

TEST(LimitOutput, CutsAfterTwentyThousandCharactersNotBytes) {
  EXPECT_EQ(limit_output(std::string(kOutputLimit, 'a')), std::string(kOutputLimit, 'a'));
  EXPECT_EQ(limit_output(std::string(kOutputLimit + 1, 'a')), std::string(kOutputLimit, 'a') + std::string(kTruncated));
  // These are 20000 characters in 40000 bytes, so a limit counted in bytes would cut this text
  // while the real one leaves it whole.
  std::string wide;
  for (std::size_t i = 0; i < kOutputLimit; ++i) wide += "\u00e9";
  EXPECT_EQ(limit_output(wide), wide);
  EXPECT_EQ(limit_output(wide + "x"), wide + std::string(kTruncated));
  // The literal is split because "\xffb" would be read as one hex escape. The single invalid byte
  // becomes one replacement character.
  EXPECT_EQ(limit_output("a\xff" "b"), "a\uFFFDb");
}

// Uploads with a real /bin/sh and scripts written here, with TMPDIR inside the test's own
// folder so that every case can check that nothing is left behind.
class RunUpload : public ::testing::Test {
 protected:
  // An executable script at dir/name with `body` after the #! line; its path.
  std::string script(std::string_view name, std::string_view body) {
    const fs::path path = dir_.path() / name;
    test::write_file(path, "#!/bin/sh\n" + std::string(body));
    // The shell starts the script by its path, which needs the execute bit.
    fs::permissions(path, fs::perms::owner_all);
    return path.string();
  }
  // The default data decodes to "hello". `tmp_` and `timeout_` are read at the time of the call,
  // so a test can change them beforehand.
  Result<std::string> upload(std::string_view command, std::string_view extension = "png",
                             std::string_view data = "aGVsbG8=") {
    return run_upload_command(data, extension, command, {test::env_of({{"TMPDIR", tmp_.string()}}), timeout_});
  }
  std::vector<fs::path> left_in_tmp() const {
    std::vector<fs::path> out;
    // A refused upload never creates `tmp_`, and the directory iterator would throw on a missing
    // folder.
    if (fs::exists(tmp_)) {
      for (const auto& e : fs::recursive_directory_iterator(tmp_)) out.push_back(e.path());
    }
    return out;
  }
  std::string read(const fs::path& path) const {
    auto text = platform::read_file(path);
    // A missing file yields a marker text, so the comparison in the test fails with something
    // readable.
    return text ? *text : "<missing>";
  }
  // Runs after each test in the fixture, so success, failure and timeout are all checked for
  // leftovers.
  void TearDown() override { EXPECT_EQ(left_in_tmp(), std::vector<fs::path>{}); }

  test::TempDir dir_;
  // Built from `dir_`, which therefore has to be declared first.
  fs::path tmp_ = dir_.path() / "tmp";
  std::chrono::milliseconds timeout_ = 10s;
};

TEST_F(RunUpload, TheImageReachesTheCommandAsAPrivateFileAndTheLastUrlIsTheAnswer) {
  const fs::path seen = dir_.path() / "seen";
  // With "--public" as its first argument, the script receives the image path as "$2". It writes
  // both arguments to `seen`, one per line, then the modes of the folder and of the file, and
  // copies the image while it still exists.
  const std::string tool = script("tool", "printf '%s\\n' \"$@\" > '" + seen.string() +
                                              "'\n"
                                              "stat -c '%a' \"$(dirname \"$2\")\" \"$2\" >> '" + seen.string() +
                                              "'\ncp \"$2\" '" + (dir_.path() / "copy").string() +
                                              "'\necho 'uploading to https://progress.example/'\n"
                                              "echo 'Uploaded: (https://img.example/a.png)'\necho done\n");
  // The blanks around the command and the dot and capitals of the extension are there to be
  // normalized away; the file name must end in ".png".
  auto url = upload("  " + tool + " --public  ", ".PNG");
  ASSERT_TRUE(url) << url.error().message();
  EXPECT_EQ(*url, "https://img.example/a.png");
  EXPECT_EQ(read(dir_.path() / "copy"), "hello");

  // The views in `lines` point into this string, so it needs a name that outlives them.
  const std::string seen_text = read(seen);
  const std::vector<std::string_view> lines = text::split_lines(seen_text);
  ASSERT_EQ(lines.size(), 4u) << seen_text;
  EXPECT_EQ(lines[0], "--public");
  const fs::path file(lines[1]);
  // One folder lies between `tmp_` and the image: the private one made for this upload.
  EXPECT_EQ(file.parent_path().parent_path(), tmp_);
  EXPECT_TRUE(file.parent_path().filename().string().starts_with("tamsel-upload-"));
  EXPECT_EQ(file.extension(), ".png");
  EXPECT_EQ(lines[2], "700");
  EXPECT_EQ(lines[3], "600");
}

TEST_F(RunUpload, BadInputIsRefusedBeforeAnythingIsWritten) {
  // The script would leave "ran" behind, so its absence proves that no case started the command.
  const std::string tool = script("tool", "touch '" + (dir_.path() / "ran").string() + "'\necho https://x.example/\n");
  struct Case {
    std::string command, extension, data, message;
  };
  // The extension has to equal a listed type exactly, which keeps "png/.." from becoming part of a
  // file name.
  const std::vector<Case> cases = {
      {"   ", "png", "aGVsbG8=", "invalid input: no upload command is configured"},
      {"", "png", "aGVsbG8=", "invalid input: no upload command is configured"},
      {tool, "png", "not base64!", "invalid input: invalid base64 image"},
      {tool, "png/..", "aGVsbG8=", "invalid input: unsupported image type: png/.."},
      {tool, "bmp", "aGVsbG8=", "invalid input: unsupported image type: bmp"},
      {tool, "", "aGVsbG8=", "invalid input: unsupported image type: "},
  };
  for (const Case& c : cases) {
    auto url = upload(c.command, c.extension, c.data);
    ASSERT_FALSE(url) << c.command << " " << c.extension;
    EXPECT_EQ(url.error().message(), c.message);
  }
  EXPECT_FALSE(fs::exists(dir_.path() / "ran"));
  // `tmp_` itself is made on the way to the private folder, so its absence shows that every check
  // came before the first write.
  EXPECT_FALSE(fs::exists(tmp_));
}

TEST_F(RunUpload, FailuresOfTheCommandNameTheirFirstLine) {
  struct Case {
    std::string body, message;
  };
  // In the first case the address on standard output does not count because the exit code is 1,
  // and the carriage return is dropped from the error line. In the second, standard error trims to
  // nothing, so the first line of standard output, "bad key", takes its place. With both streams
  // empty the detail stays empty.
  const std::vector<Case> cases = {
      {"echo 'https://x.example/'\necho '  quota exceeded\r\nretry later' >&2\nexit 1\n",
       "network error: upload command failed (exit 1): quota exceeded"},
      {"printf '\\n  bad key\\nmore\\n'\nprintf ' \\n' >&2\nexit 2\n",
       "network error: upload command failed (exit 2): bad key"},
      {"exit 3\n", "network error: upload command failed (exit 3): "},
      {"echo 'uploaded, see the dashboard'\n",
       "network error: upload command printed no image URL \u2014 check that it prints the hosted URL on success"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    auto url = upload(script("tool" + std::to_string(i), cases[i].body));
    ASSERT_FALSE(url) << cases[i].body;
    EXPECT_EQ(url.error().kind(), AppError::Kind::Network);
    EXPECT_EQ(url.error().message(), cases[i].message);
  }
  // A command ended by a signal: 128 + its number (the shell may add its own word about it).
  auto killed = upload(script("killed", "kill -9 $$\n"));
  ASSERT_FALSE(killed);
  EXPECT_TRUE(killed.error().payload().starts_with("upload command failed (exit 137): ")) << killed.error().message();
}

TEST_F(RunUpload, OnlyTheFirstTwentyThousandCharactersOfTheOutputCount) {
  // An address past the limit is not seen.
  auto late = upload(script("late", "head -c 20000 /dev/zero | tr '\\0' x\necho ' https://late.example/'\n"));
  // The 20000 "x" characters use up the limit exactly, so the space and the address after them are
  // cut off.
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().payload(), "upload command printed no image URL \u2014 check that it prints the hosted URL on "
                                    "success");
  // A long failure line is cut with the mark.
  auto failed = upload(script("long", "head -c 25000 /dev/zero | tr '\\0' y >&2\nexit 1\n"));
  // The 25000 characters are cut to 20000 before the first line is taken, and having no line feed,
  // the line keeps the mark at its end.
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().payload(),
            "upload command failed (exit 1): " + std::string(kOutputLimit, 'y') + std::string(kTruncated));
  // Megabytes of output are read to the end, not kept, and do not block the command.
  auto flood = upload(script("flood", "head -c 5000000 /dev/zero\necho https://flood.example/ >&2\n"));
  // The address goes to standard error, which is not searched when the command succeeds.
  ASSERT_FALSE(flood);
  EXPECT_TRUE(flood.error().payload().starts_with("upload command printed no image URL"));
}

// Signal 0 delivers nothing and only tests whether the process exists.
bool gone(pid_t pid) {
  if (::kill(pid, 0) != 0) return true;
  // A killed process that its new parent has not reaped yet.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The state letter stands two places after the ")" that closes the process name: in "42 (sleep)
  // Z" these are positions 9 and 11. The search runs from the end because the name may itself
  // contain ")". If the entry has just vanished, the line is empty and the next poll decides.
  const auto close = line.rfind(')');
  return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'Z';
}

TEST_F(RunUpload, ACommandPastTheTimeLimitIsKilledWithItsChildren) {
  timeout_ = 1s;
  const fs::path pids = dir_.path() / "pids";
  // The script records the pid of a background child and then its own. It prints an address before
  // it hangs, so the test also shows that a timeout wins over an address already printed.
  auto url = upload(script("slow", "sleep 30 &\necho $! > '" + pids.string() + "'\necho $$ >> '" + pids.string() +
                                       "'\necho https://never.example/\nsleep 30\n"));
  ASSERT_FALSE(url);
  EXPECT_EQ(url.error().message(), "network error: upload timed out after 1s");
  const std::string pid_text = read(pids);
  const std::vector<std::string_view> lines = text::split_lines(pid_text);
  ASSERT_EQ(lines.size(), 2u);
  for (std::string_view pid : lines) {
    const pid_t p = std::stoi(std::string(pid));
    // Waits at most 200 times 10 ms, about two seconds. That is far less than the 30-second
    // sleeps, so a process that merely ran to its end cannot pass for a killed one.
    for (int i = 0; i < 200 && !gone(p); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(gone(p)) << pid;
  }
}

TEST_F(RunUpload, AHostileTemporaryFolderNameIsNeverShellSyntax) {
  // Set before the upload, so TearDown checks this folder too. The name mixes command
  // substitution, separators and both kinds of quotes, each of which would act if the path were
  // pasted into the script text.
  tmp_ = dir_.path() / "$(touch pwned)`touch pwned2`;touch pwned3; \"x'";
  const fs::path seen = dir_.path() / "seen";
  auto url = upload(script("tool", "printf '%s' \"$1\" > '" + seen.string() + "'\necho https://ok.example/\n"));
  ASSERT_TRUE(url) << url.error().message();
  // The script received the folder name character for character, as a single argument.
  EXPECT_TRUE(read(seen).starts_with(tmp_.string() + "/tamsel-upload-")) << read(seen);
  for (const char* name : {"pwned", "pwned2", "pwned3"}) {
    EXPECT_FALSE(fs::exists(dir_.path() / name));
    // A relative touch would land in the current directory, so that is checked as well as the
    // test's own folder.
    EXPECT_FALSE(fs::exists(name));
  }
}

}  // namespace
}  // namespace tamsel::upload
