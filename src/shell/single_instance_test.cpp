/*
 * Runs the hand-over between starts within one process, over real sockets in a temporary folder.
 * The first acquire stays alive as the listener while later ones act as further starts. Callbacks
 * come on the listener's thread, so the tests that look at launches collect them under a mutex and
 * wait on a condition variable. Other cases use a bare socket that never answers, or call the
 * encoding and path functions directly.
 */
#include "shell/single_instance.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "test_util.h"

namespace tamsel::shell {
namespace {

namespace fs = std::filesystem;

// The arguments hold a space, a link and bytes that are not valid UTF-8, to show that nothing is
// split, interpreted or converted on the way.
TEST(SingleInstance, TheSecondStartHandsItsLaunchToTheFirst) {
  test::TempDir dir;
  const fs::path socket = dir.path() / "app.tamsel.sock";
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<Launch> launches;
  auto first = InstanceServer::acquire(socket, Launch{{"tamsel"}, "/"}, [&](Launch l) {
    std::lock_guard lock(mutex);
    launches.push_back(std::move(l));
    arrived.notify_all();
  });
  ASSERT_TRUE(first.has_value()) << first.error().message();
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<InstanceServer>>(*first));
  struct stat st {};
  ASSERT_EQ(::lstat(socket.c_str(), &st), 0);
  // Only the permission bits are compared, since st_mode also carries the file type.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  const Launch second{{"tamsel", "a b.md", "tamsel://open?note=x", std::string("\xff\xfe.md")}, "/work/here"};
  auto forwarded = InstanceServer::acquire(socket, second, [](Launch) { FAIL() << "not the instance"; });
  ASSERT_TRUE(forwarded.has_value()) << forwarded.error().message();
  EXPECT_TRUE(std::holds_alternative<InstanceServer::Forwarded>(*forwarded));
  {
    std::unique_lock lock(mutex);
    // The receipt is sent before the callback runs, so acquire can return Forwarded while
    // `launches` is still empty; hence the wait rather than a direct check.
    ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(5), [&] { return !launches.empty(); }));
    EXPECT_EQ(launches.front().argv, second.argv);
    EXPECT_EQ(launches.front().cwd, second.cwd);
  }

  // Once the first has ended, the next start is the instance, also over a left-over file.
  std::get<std::unique_ptr<InstanceServer>>(*first).reset();
  EXPECT_FALSE(fs::exists(socket));
  // An ordinary file stands in the socket's place. Connecting to it is refused, which counts as no
  // listener, so acquire removes the file and binds its own socket.
  test::write_file(socket, "");
  auto next = InstanceServer::acquire(socket, Launch{{"tamsel"}, "/"}, [](Launch) {});
  ASSERT_TRUE(next.has_value()) << next.error().message();
  EXPECT_TRUE(std::holds_alternative<std::unique_ptr<InstanceServer>>(*next));
}

// A connected socket to `path` that sends nothing and stays open until the test ends.
class IdlePeer {
 public:
  // A failed connect is only recorded, because the ASSERT macros cannot be used in a constructor;
  // the test checks connected() instead.
  explicit IdlePeer(const fs::path& path) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~IdlePeer() { ::close(fd_); }
  IdlePeer(const IdlePeer&) = delete;
  IdlePeer& operator=(const IdlePeer&) = delete;
  bool connected() const { return connected_; }

 private:
  int fd_;
  bool connected_ = false;
};

TEST(SingleInstance, SilentPeersDoNotHoldUpARealLaunch) {
  test::TempDir dir;
  const fs::path socket = dir.path() / "app.tamsel.sock";
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<Launch> launches;
  auto first = InstanceServer::acquire(socket, Launch{{"tamsel"}, "/"}, [&](Launch l) {
    std::lock_guard lock(mutex);
    launches.push_back(std::move(l));
    arrived.notify_all();
  });
  ASSERT_TRUE(first.has_value()) << first.error().message();
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<InstanceServer>>(*first));

  // Each of these would have held the listener for its whole read deadline in turn.
  std::vector<std::unique_ptr<IdlePeer>> idle;
  // Read one after another, three silent peers would take 3 × 2000 ms = 6000 ms, longer than the
  // three attempts of 1000 ms each that the next start makes.
  for (int i = 0; i < 3; ++i) {
    idle.push_back(std::make_unique<IdlePeer>(socket));
    ASSERT_TRUE(idle.back()->connected());
  }
  // A receipt wait shorter than one peer's read deadline: only a listener that reads the
  // peers side by side can answer within it.
  auto second = InstanceServer::acquire(socket, Launch{{"tamsel", "x.md"}, "/w"}, [](Launch) {}, 1000);
  ASSERT_TRUE(second.has_value()) << second.error().message();
  EXPECT_TRUE(std::holds_alternative<InstanceServer::Forwarded>(*second));
  std::unique_lock lock(mutex);
  ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(5), [&] { return !launches.empty(); }));
  EXPECT_EQ(launches.front().argv, (std::vector<std::string>{"tamsel", "x.md"}));
}

TEST(SingleInstance, AListenerThatNeverConfirmsStopsTheStart) {
  test::TempDir dir;
  const fs::path socket = dir.path() / "app.tamsel.sock";
  // Listens but never accepts: a running program too busy to answer, as the start sees it.
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socket.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
  // The kernel completes connections into the backlog without an accept, so the start connects and
  // sends its message, and then waits in vain for the receipt. A backlog of 16 has room for all
  // three attempts.
  ASSERT_EQ(::listen(listener, 16), 0);

  // The short timeout keeps the test quick: three attempts of 100 ms take about 300 ms.
  auto start = InstanceServer::acquire(socket, Launch{{"tamsel"}, "/"}, [](Launch) {}, 100);
  ASSERT_TRUE(start.has_value()) << start.error().message();
  EXPECT_TRUE(std::holds_alternative<InstanceServer::Unanswered>(*start));
  EXPECT_TRUE(fs::exists(socket));  // the listener's socket was not taken over
  ::close(listener);
}

TEST(SingleInstance, EncodesLaunchesLosslessly) {
  // The empty argument in the middle shows that two NUL bytes in a row are read as a part of their
  // own, not skipped.
  const Launch launch{{"tamsel", "", "x"}, "/c"};
  EXPECT_EQ(decode_launch(encode_launch(launch))->argv, launch.argv);
  // A message cut off before its last NUL is refused as a whole, so a partly sent launch is not
  // acted on.
  EXPECT_FALSE(decode_launch("no terminator").has_value());
  EXPECT_FALSE(decode_launch("").has_value());
}

TEST(SingleInstance, PutsTheSocketInTheRuntimeFolder) {
  test::TempDir dir;
  // The folder need not exist on the test machine, because in this case the path is only put
  // together and nothing is created.
  EXPECT_EQ(instance_socket_path(test::env_of({{"XDG_RUNTIME_DIR", "/run/user/1000"}})).value(),
            fs::path("/run/user/1000/app.tamsel.sock"));
  // With no XDG_RUNTIME_DIR given, the path comes from the per-user folder, which here lies under
  // the temporary APPDATA so that the test leaves the real one alone.
  const auto fallback = instance_socket_path(test::env_of({{"APPDATA", dir.path().string()}}));
  EXPECT_EQ(fallback.value(), dir.path() / "app.tamsel" / "instance.sock");
}

}  // namespace
}  // namespace tamsel::shell
