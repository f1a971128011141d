/*
 * Registers, lists and prunes sessions on real files in temporary folders, then compares both the
 * returned records and what is left on disk. A session is a small JSON text holding pid, vault,
 * client and start time. Some tests go through register_session and follow the file for as long as
 * the handle lives; others write files by hand and call list_live_sessions. The fixture swaps the
 * liveness check for a pid range, so its results do not depend on what is running. Two plain tests
 * use the real check, one with this process and one with a child that has ended.
 */
#include "user_folder/sessions.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "platform/file_io.h"
#include "test_util.h"

namespace tamsel::cli {
namespace {
namespace fs = std::filesystem;

// A failed read becomes a marker text, so the comparison that follows fails visibly instead of
// throwing.
std::string text_of(const fs::path& p) { return platform::read_file(p).value_or("<unreadable>"); }

// Goes through the real serializer, so a comparison with it shows which session was stored but not
// that the format is right. The literal JSON in the first test pins the format.
std::string session_text(std::uint32_t pid, std::string_view vault, std::string_view client, std::uint64_t started) {
  return serialize_session(Session{pid, std::string(vault), std::string(client), started});
}

TEST(SessionsTest, RegistrationLivesAsLongAsItsHandle) {
  test::TempDir tmp;
  const fs::path app = tmp.path() / "base" / "app.tamsel";
  const fs::path folder = sessions_folder(app);
  platform::FixedClock clock(1'700'000'000'123);
  const std::uint32_t pid = platform::current_process_id();
  const fs::path file = folder / (std::to_string(pid) + ".json");

  auto session = register_session(folder, "/home/u/My Vault/", clock);
  ASSERT_TRUE(session);
  EXPECT_EQ(session->path(), file);
  EXPECT_EQ(test::mode_of(folder), 0700u);
  EXPECT_EQ(test::mode_of(app), 0700u) << "missing parents are private too";
  EXPECT_EQ(test::mode_of(file), 0600u);
  // The vault keeps its trailing slash, the client is empty until one is set, and the start time
  // is the clock's millisecond value unchanged.
  EXPECT_EQ(text_of(file), R"({"pid":)" + std::to_string(pid) +
                               R"(,"vault":"/home/u/My Vault/","client":"","startedMs":1700000000123})");

  // The first name needs its quotes escaped. The second is shorter, so a rewrite that failed to
  // cut the old text off would leave a tail and break the exact comparison below.
  set_session_client(*session, "Claude \"Code\"");
  set_session_client(*session, "codex");
  EXPECT_EQ(text_of(file), session_text(pid, "/home/u/My Vault/", "codex", 1'700'000'000'123));
  EXPECT_EQ(test::mode_of(file), 0600u);

  // Listed as live by the real liveness check: it is this process.
  EXPECT_EQ(list_live_sessions(folder, "/home/u/My Vault/"),
            (std::vector<Session>{{pid, "/home/u/My Vault/", "codex", 1'700'000'000'123}}));

  // Dropping the handle must delete the file but leave the folder, which other sessions may be
  // using.
  session.reset();
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(fs::is_directory(folder));
}

TEST(SessionsTest, UnreadableVaultBytesAreReplaced) {
  test::TempDir tmp;
  platform::FixedClock clock(5);
  // The byte 0xFF cannot occur in UTF-8. Registration must still succeed, with U+FFFD standing in
  // for that byte in the stored vault.
  auto session = register_session(tmp.path() / "s", fs::path("/v/\xff"), clock);
  ASSERT_TRUE(session);
  EXPECT_EQ(session->session().vault, "/v/\uFFFD");
}

TEST(SessionsTest, NoHandleWhenTheFolderCannotBeMade) {
  test::TempDir tmp;
  // A regular file sits where a parent folder is needed. Unlike permission bits, this stops folder
  // creation even for root.
  test::write_file(tmp.path() / "app.tamsel", "a file in the way");
  platform::FixedClock clock(1);
  EXPECT_EQ(register_session(sessions_folder(tmp.path() / "app.tamsel"), "/v", clock), nullptr);
}

// A folder of session files of several kinds; pids 100..199 run, the rest are gone.
class SessionsListTest : public ::testing::Test {
 protected:
  fs::path folder() const { return dir_.path() / kSessionsFolderName; }
  void put(std::string_view name, std::string_view content) const {
    test::write_file(folder() / name, content);
  }
  // Replaces the liveness check and notes each pid it is asked about, so a test can tell a file
  // that was skipped from one that was probed.
  std::vector<Session> list(std::string_view vault) const {
    return list_live_sessions(folder(), vault, [this](std::uint32_t pid) {
      probed_.insert(pid);
      return pid >= 100 && pid < 200;
    });
  }
  std::set<std::string> names() const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(folder())) out.insert(e.path().filename().string());
    return out;
  }
  // Mutable because list() is const; it gathers pids over all list() calls of one test.
  mutable std::set<std::uint32_t> probed_;

 private:
  test::TempDir dir_;
};

TEST_F(SessionsListTest, KeepsLiveSessionsOfTheVaultAndPrunesTheDead) {
  put("101.json", session_text(101, "/v", "late", 300));
  put("102.json", session_text(102, "/v", "early", 100));
  // Records may be positional arrays, or objects with members in any order and unknown ones added.
  put("103.json", R"([103,"/v","array form",200])");
  put("104.json", R"( {"startedMs":250,"client":"extra member","vault":"/v","pid":104,"x":{}} )");
  put("105.json", session_text(105, "/other", "other vault", 1));
  // Vaults are compared as exact text: "/V" and "/v/" are not "/v". Their pids are live, so the
  // files stay although they are not listed.
  put("106.json", session_text(106, "/V", "letter case", 1));
  put("107.json", session_text(107, "/v/", "trailing separator", 1));
  put("7.json", session_text(7, "/v", "dead", 1));
  put("8.json", session_text(8, "/other", "dead elsewhere", 1));
  // Pid 9 appears twice. This file parses, so it is deleted despite its name; 9.json ends in a
  // stray character, does not parse and is kept.
  put("name.txt", session_text(9, "/v", "dead under any name", 1));
  put("9.json", session_text(9, "/v", "dead but trailing text", 1) + "x");
  put("10.json", R"({"pid":10,"vault":"/v","startedMs":1})");  // no client
  put("11.json", "not json");
  put("12.json", "{\"pid\":12,\"vault\":\"/v\xff\",\"client\":\"\",\"startedMs\":1}");
  // A directory with a session file's name must be neither listed nor removed.
  fs::create_directories(folder() / "13.json");

  // The order is by start time (100, 200, 250, 300), not by pid or file name.
  EXPECT_EQ(list("/v"), (std::vector<Session>{{102, "/v", "early", 100},
                                              {103, "/v", "array form", 200},
                                              {104, "/v", "extra member", 250},
                                              {101, "/v", "late", 300}}));
  EXPECT_EQ(names(), (std::set<std::string>{"101.json", "102.json", "103.json", "104.json", "105.json", "106.json",
                                            "107.json", "9.json", "10.json", "11.json", "12.json", "13.json"}))
      << "dead sessions are deleted whatever their vault or name; unreadable entries stay";
  EXPECT_FALSE(probed_.contains(10)) << "only readable sessions are probed";
  EXPECT_EQ(list("/other"), (std::vector<Session>{{105, "/other", "other vault", 1}}));
}

TEST_F(SessionsListTest, EqualStartTimesKeepFolderOrder) {
  // With eight equal start times, only a sort that keeps ties in place gives the order in which
  // the folder was read.
  for (std::uint32_t pid = 150; pid < 158; ++pid) {
    put(std::to_string(pid) + ".json", session_text(pid, "/v", "c" + std::to_string(pid), 42));
  }
  std::vector<std::uint32_t> folder_order;
  for (const auto& e : fs::directory_iterator(folder())) folder_order.push_back(std::stoul(e.path().stem().string()));
  std::vector<std::uint32_t> listed;
  for (const Session& s : list("/v")) listed.push_back(s.pid);
  EXPECT_EQ(listed, folder_order);
}

TEST_F(SessionsListTest, MissingFolderListsNothing) { EXPECT_TRUE(list("/v").empty()); }

TEST(SessionsTest, TheRealCheckPrunesAReapedChild) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // _exit skips the exit handlers and output buffers copied from the parent, so the child does not
  // print test output a second time.
  if (child == 0) ::_exit(0);
  int status = 0;
  // Until it is waited for, an ended child remains as a zombie and its pid still exists, which a
  // liveness check could take for a running process.
  ASSERT_EQ(::waitpid(child, &status, 0), child);

  test::TempDir tmp;
  const auto self = platform::current_process_id();
  const auto gone = static_cast<std::uint32_t>(child);
  test::write_file(tmp.path() / (std::to_string(self) + ".json"), session_text(self, "/v", "me", 1));
  test::write_file(tmp.path() / (std::to_string(gone) + ".json"), session_text(gone, "/v", "gone", 2));
  EXPECT_EQ(list_live_sessions(tmp.path(), "/v"), (std::vector<Session>{{self, "/v", "me", 1}}));
  EXPECT_FALSE(fs::exists(tmp.path() / (std::to_string(gone) + ".json")));
}

}  // namespace
}  // namespace tamsel::cli
