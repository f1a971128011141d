// Several processes of the built `tamsel` writing one vault at once, as a user with several
// agents and the command line does: `tamsel mcp` servers driven over pipes, and command-line
// runs in a loop beside them. Every write goes through the vault's write lock, so an answered
// success is in the final text, a conditional write either lands on the text it checked or is
// refused as a conflict, and a rename never forks a note. The SIGKILL loop checks that a
// killed write leaves every history snapshot whole, and a file-size limit that the server
// answers instead of dying.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/file_io.h"
#include "vault_store/history.h"
#include "test_util.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// TAMSEL_BIN when the test runner names it, else the executable beside this test binary.
fs::path tamsel_binary() {
  if (const char* bin = std::getenv("TAMSEL_BIN"); bin != nullptr && *bin != '\0') return bin;
  return fs::read_symlink("/proc/self/exe").parent_path() / "tamsel";
}

// A vault whose agents have full access, with a private per-user folder.
class SharedVault : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(bin_)) GTEST_SKIP() << "no tamsel executable at " << bin_;
    // A server killed while it is sent a request must not take this process with it.
    std::signal(SIGPIPE, SIG_IGN);
    fs::create_directories(vault() / "notes");
    fs::create_directories(vault() / ".tamsel");
    fs::create_directories(dir_.path() / "home");
    tamsel::test::write_file(dir_.path() / "appdata" / "app.tamsel" / "config.json",
                             json{{"cliAccess", {{vault().string(), "full"}}}}.dump());
  }

  fs::path vault() const { return dir_.path() / "V"; }
  fs::path note(std::string_view rel) const { return vault() / "notes" / rel; }
  std::string text(std::string_view rel) const { return tamsel::platform::read_file(note(rel)).value_or("<missing>"); }

  // The environment of every process started here.
  std::vector<std::string> environment() const {
    const std::string home = (dir_.path() / "home").string();
    return {"APPDATA=" + (dir_.path() / "appdata").string(), "HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config",
            "XDG_DATA_HOME=" + home + "/.local/share", "DO_NOT_TRACK=1", "PATH=/usr/bin:/bin"};
  }

  // Starts `argv` with the environment above; standard input and output go to the given
  // descriptors (-1: /dev/null), standard error to /dev/null.
  pid_t start(const std::vector<std::string>& argv, int in, int out) const {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (in >= 0) {
      posix_spawn_file_actions_adddup2(&actions, in, STDIN_FILENO);
    } else {
      posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    if (out >= 0) {
      posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    } else {
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> env_text = environment();
    std::vector<char*> env;
    for (std::string& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0) << argv[0];
    return spawned == 0 ? pid : -1;
  }

  // One command-line run to its end; its exit code.
  int run_cli(const std::vector<std::string>& words) const {
    std::vector<std::string> argv{bin_.string()};
    argv.insert(argv.end(), words.begin(), words.end());
    argv.insert(argv.end(), {"--vault", vault().string()});
    const pid_t pid = start(argv, -1, -1);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // A `tamsel mcp` server over pipes: one request line, one answer line.
  class Server {
   public:
    Server(const SharedVault& owner, const std::string& shell_prefix = {}) {
      int in[2];
      int out[2];
      EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
      EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
      std::vector<std::string> argv{owner.bin_.string(), "mcp", "--vault", owner.vault().string()};
      if (!shell_prefix.empty()) {
        argv = {"/bin/sh", "-c", shell_prefix + " exec \"$0\" mcp --vault \"$1\"", owner.bin_.string(),
                owner.vault().string()};
      }
      pid_ = owner.start(argv, in[0], out[1]);
      ::close(in[0]);
      ::close(out[1]);
      to_ = in[1];
      from_ = ::fdopen(out[0], "r");
    }
    ~Server() {
      if (to_ >= 0) ::close(to_);
      if (from_ != nullptr) std::fclose(from_);
      if (pid_ > 0) {
        int status = 0;
        ::waitpid(pid_, &status, 0);
      }
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Sends the line without waiting for an answer.
    bool send(const std::string& line) {
      std::string_view rest = line;
      while (!rest.empty()) {
        const ssize_t n = ::write(to_, rest.data(), rest.size());
        if (n <= 0) return false;
        rest.remove_prefix(static_cast<std::size_t>(n));
      }
      return true;
    }

    // The tool's answer: {ok, text}; ok false with an empty text when the server gave none.
    struct Answer {
      bool ok = false;
      std::string text;
    };
    Answer call(std::string_view tool, const json& args) {
      const json request = {{"jsonrpc", "2.0"}, {"id", ++id_}, {"method", "tools/call"},
                            {"params", {{"name", tool}, {"arguments", args}}}};
      if (!send(request.dump() + "\n")) return {};
      char* line = nullptr;
      std::size_t size = 0;
      const ssize_t n = ::getline(&line, &size, from_);
      const std::string got = n > 0 ? std::string(line, static_cast<std::size_t>(n)) : std::string();
      std::free(line);
      if (got.empty()) return {};
      const json answer = json::parse(got);
      const json& result = answer.at("result");
      return {!result.at("isError").get<bool>(), result.at("content").at(0).at("text").get<std::string>()};
    }

    void kill() { ::kill(pid_, SIGKILL); }

   private:
    pid_t pid_ = -1;
    int to_ = -1;
    FILE* from_ = nullptr;
    int id_ = 0;
  };

  tamsel::test::TempDir dir_;
  fs::path bin_ = tamsel_binary();
};

// The lines of a text, without their line ends.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    out.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

// Two servers and the command line append to one note at once: every append that was
// answered with success is in the note, exactly once.
TEST_F(SharedVault, ConcurrentAppendsAreAllKept) {
  tamsel::test::write_file(note("log.md"), "# Log\n");
  constexpr int kPerServer = 100;
  constexpr int kCli = 10;
  std::vector<std::string> answered[3];
  std::vector<std::thread> writers;
  for (int s = 0; s < 2; ++s) {
    writers.emplace_back([&, s] {
      Server server(*this);
      for (int i = 0; i < kPerServer; ++i) {
        const std::string line = "server" + std::to_string(s) + "-" + std::to_string(i);
        if (server.call("append_to_note", {{"path", "log.md"}, {"content", line}}).ok) answered[s].push_back(line);
      }
    });
  }
  writers.emplace_back([&] {
    for (int i = 0; i < kCli; ++i) {
      const std::string line = "cli-" + std::to_string(i);
      if (run_cli({"append", "log.md", line}) == 0) answered[2].push_back(line);
    }
  });
  for (std::thread& t : writers) t.join();

  const std::vector<std::string> lines = lines_of(text("log.md"));
  const std::multiset<std::string> held(lines.begin(), lines.end());
  std::size_t successes = 0;
  for (const auto& from : answered) {
    successes += from.size();
    for (const std::string& line : from) EXPECT_EQ(held.count(line), 1u) << line;
  }
  EXPECT_EQ(successes, std::size_t{2 * kPerServer + kCli});
  EXPECT_EQ(lines.size(), successes + 1);  // the heading, then one line per append
}

// A counter raised through update_note with expectedRev from two servers: each attempt
// either lands on the text it read or is refused as a conflict, so the counter ends at the
// number of successes.
TEST_F(SharedVault, ConditionalWritesNeverLandOnAChangedText) {
  tamsel::test::write_file(note("counter.md"), "0\n");
  constexpr int kAttempts = 100;
  std::atomic<int> successes = 0;
  std::atomic<int> conflicts = 0;
  std::vector<std::thread> writers;
  for (int s = 0; s < 2; ++s) {
    writers.emplace_back([&] {
      Server server(*this);
      for (int i = 0; i < kAttempts; ++i) {
        const Server::Answer read = server.call("read_note", {{"path", "counter.md"}});
        ASSERT_TRUE(read.ok) << read.text;
        const json note = json::parse(read.text);
        const int value = std::stoi(note.at("content").get<std::string>());
        const Server::Answer written =
            server.call("update_note", {{"path", "counter.md"},
                                        {"content", std::to_string(value + 1) + "\n"},
                                        {"expectedRev", note.at("rev")}});
        if (written.ok) {
          ++successes;
        } else if (written.text.starts_with("conflict: ")) {
          ++conflicts;
        } else {
          ADD_FAILURE() << written.text;
        }
      }
    });
  }
  for (std::thread& t : writers) t.join();
  EXPECT_EQ(successes + conflicts, 2 * kAttempts);
  EXPECT_GT(successes, 0);
  EXPECT_EQ(text("counter.md"), std::to_string(successes.load()) + "\n");
}

// edit_section of one section and appends at the note's end, at once: no append is lost and
// the section holds the last edit that succeeded.
TEST_F(SharedVault, SectionEditsAndAppendsKeepEachOther) {
  tamsel::test::write_file(note("t.md"), "# T\n\n## S\n\nv0\n\n## Log\n");
  constexpr int kRounds = 100;
  int last_edit = 0;
  std::vector<std::string> appended;
  std::thread editor([&] {
    Server server(*this);
    for (int i = 1; i <= kRounds; ++i) {
      const Server::Answer done =
          server.call("edit_section", {{"path", "t.md"}, {"heading", "S"}, {"content", "v" + std::to_string(i)}});
      if (done.ok) last_edit = i;
    }
  });
  std::thread appender([&] {
    Server server(*this);
    for (int i = 0; i < kRounds; ++i) {
      const std::string line = "a" + std::to_string(i);
      if (server.call("append_to_note", {{"path", "t.md"}, {"content", line}}).ok) appended.push_back(line);
    }
  });
  editor.join();
  appender.join();

  EXPECT_EQ(last_edit, kRounds);
  EXPECT_EQ(appended.size(), std::size_t{kRounds});
  std::string expected = "# T\n\n## S\n\nv" + std::to_string(last_edit) + "\n\n## Log\n";
  for (const std::string& line : appended) expected += line + "\n";
  EXPECT_EQ(text("t.md"), expected);
}

// A rename while another server keeps writing to the note: the note is never made again
// under its old name; the writes after the rename are refused as not found, and every
// write that succeeded is in the renamed note.
TEST_F(SharedVault, ARenameDuringAWriteStreamLeavesOneNote) {
  tamsel::test::write_file(note("r1.md"), "start\n");
  constexpr int kWrites = 100;
  std::atomic<int> done = 0;
  std::vector<std::string> written;
  std::vector<std::string> refusals;
  std::thread writer([&] {
    Server server(*this);
    for (int i = 0; i < kWrites; ++i, ++done) {
      const std::string line = "w" + std::to_string(i);
      const Server::Answer answer = server.call("append_to_note", {{"path", "r1.md"}, {"content", line}});
      (answer.ok ? written : refusals).push_back(answer.ok ? line : answer.text);
    }
  });
  Server renamer(*this);
  while (done < kWrites / 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const Server::Answer renamed = renamer.call("rename_note", {{"path", "r1.md"}, {"title", "r2"}});
  writer.join();

  ASSERT_TRUE(renamed.ok) << renamed.text;
  EXPECT_EQ(tamsel::test::files_under(vault() / "notes").size(), 1u);
  EXPECT_FALSE(fs::exists(note("r1.md")));
  const std::string kept = text("r2.md");
  for (const std::string& line : written) EXPECT_NE(kept.find("\n" + line + "\n"), std::string::npos) << line;
  EXPECT_EQ(written.size() + refusals.size(), std::size_t{kWrites});
  EXPECT_FALSE(refusals.empty());
  for (const std::string& refusal : refusals) EXPECT_EQ(refusal, "not found: r1.md");
}

// A text that says how long it is, so a copy cut short is seen: "size N\n" and filler up to
// N bytes in all.
std::string sized_text(std::size_t size, char fill) {
  std::string head = "size " + std::to_string(size) + "\n";
  return head + std::string(size - head.size(), fill);
}
bool is_whole(const std::string& text) {
  const std::size_t end = text.find('\n');
  if (!text.starts_with("size ") || end == std::string::npos) return false;
  return std::to_string(text.size()) == text.substr(5, end - 5);
}

// A server killed at any moment during large writes leaves the note and every snapshot in
// its history whole; whatever else it leaves is only its own temporary files. A large text
// is written whole, then replaced by a small one whose write is killed at a random moment:
// the kill then falls while the large text is being kept as a snapshot.
TEST_F(SharedVault, AKilledWriteLeavesEverySnapshotWhole) {
  tamsel::test::write_file(note("big.md"), sized_text(1000, 'a'));
  tamsel::test::XorShift random(0x5eed);
  // Bounded by rounds, and cheap enough per round for a loaded machine: the kill falls at a
  // random point of a write whose length was measured, so a smaller text is hit as often.
  constexpr int kRounds = 16;
  std::chrono::microseconds small_write{20000};
  for (int round = 0; round < kRounds; ++round) {
    const bool large = round % 2 == 0;
    const std::size_t size = large ? 300'000 + random.next() % 700'000 : 1000 + round;
    const json args = {{"path", "big.md"}, {"content", sized_text(size, static_cast<char>('b' + round % 20))}};
    Server server(*this);
    ASSERT_TRUE(server.call("vault_info", json::object()).ok);  // started and reading
    if (large || round == 1) {
      const auto start = std::chrono::steady_clock::now();
      ASSERT_TRUE(server.call("update_note", args).ok);
      if (!large) {
        small_write = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
      }
      continue;
    }
    const json request = {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"},
                          {"params", {{"name", "update_note"}, {"arguments", args}}}};
    ASSERT_TRUE(server.send(request.dump() + "\n"));
    const auto span = static_cast<std::uint64_t>(small_write.count()) * 3 / 2 + 1;
    std::this_thread::sleep_for(std::chrono::microseconds(random.next() % span));
    server.kill();
  }

  EXPECT_TRUE(is_whole(text("big.md")));
  const fs::path history = vault() / ".tamsel" / "history" / "big.md";
  std::size_t snapshots = 0;
  for (const auto& entry : fs::directory_iterator(history)) {
    const std::string name = entry.path().filename().string();
    if (tamsel::history::parse_snapshot_name(name)) {
      ++snapshots;
      EXPECT_TRUE(is_whole(tamsel::platform::read_file(entry.path()).value())) << name;
    } else {
      EXPECT_TRUE(name.ends_with(".keep") || tamsel::platform::is_temp_file_name(name)) << name;
    }
  }
  EXPECT_GE(snapshots, static_cast<std::size_t>(kRounds / 2));
  for (const auto& entry : fs::directory_iterator(vault() / "notes")) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "big.md" || tamsel::platform::is_temp_file_name(name)) << name;
  }
}

// Past the file-size limit a write fails with an io answer and the server goes on; a note
// whose creation failed is not left behind, not even empty.
TEST_F(SharedVault, AFileSizeLimitGivesAnIoAnswer) {
  tamsel::test::write_file(note("a.md"), "small\n");
  Server server(*this, "ulimit -f 200;");  // 200 blocks: at least 100 KB
  const std::string big(4'000'000, 'x');
  const Server::Answer created = server.call("create_note", {{"title", "Big"}, {"content", big}});
  EXPECT_FALSE(created.ok);
  EXPECT_EQ(created.text, "io error: File too large (os error 27)");
  const Server::Answer updated = server.call("update_note", {{"path", "a.md"}, {"content", big}});
  EXPECT_EQ(updated.text, "io error: File too large (os error 27)");
  const Server::Answer after = server.call("append_to_note", {{"path", "a.md"}, {"content", "more"}});
  EXPECT_TRUE(after.ok) << after.text;
  EXPECT_EQ(tamsel::test::files_under(vault() / "notes"),
            (std::map<std::string, std::string>{{"a.md", "small\nmore\n"}}));
}

}  // namespace
