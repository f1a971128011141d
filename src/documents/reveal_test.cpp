/*
 * Tests revealing at two levels. The first test sends a real D-Bus call to FakeFileManager, which
 * runs its own bus and answers from a second thread, because the call under test blocks the test
 * thread until a reply comes. The others replace the desktop with Shown, a callback that records
 * paths, and check which requests reach it and which error the rest get.
 */
#include "documents/reveal.h"

#include <gio/gio.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "documents/exported_files.h"
#include "test_util.h"

namespace tamsel::documents {
namespace {

namespace fs = std::filesystem;

// A file manager on a private session bus of its own: a dbus-daemon started for the test,
// and the FileManager1 object served on a thread, recording each ShowItems call.
class FakeFileManager {
 public:
  // Leaves the object with running() false when the daemon cannot be started or reached, so a test
  // can skip. Otherwise it returns only after serve() has finished on the new thread.
  FakeFileManager() {
    FILE* out = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null", "r");
    if (out == nullptr) return;
    char line[512];
    // The daemon prints its address on the first line and its pid on the second, so the reads must
    // keep this order. fgets keeps the line feed, which is stripped from the address below and
    // ignored by atoi.
    if (fgets(line, sizeof line, out) != nullptr) address_ = line;
    if (fgets(line, sizeof line, out) != nullptr) pid_ = std::atoi(line);
    pclose(out);
    while (!address_.empty() && (address_.back() == '\n')) address_.pop_back();
    if (address_.empty()) return;
    std::mutex ready_mutex;
    // The lock is held from before the thread starts until wait() releases it, so `started` cannot
    // be set unnoticed in between.
    std::unique_lock lock(ready_mutex);
    std::condition_variable ready;
    bool started = false;
    thread_ = std::thread([&] {
      context_ = g_main_context_new();
      // GIO delivers calls on a registered object to the context that was the thread default at
      // registration, so this push has to come before serve().
      g_main_context_push_thread_default(context_);
      loop_ = g_main_loop_new(context_, FALSE);
      serve();
      {
        std::lock_guard l(ready_mutex);
        started = true;
      }
      ready.notify_one();
      // The loop runs even when serve() gave up, so the destructor can stop the thread the same
      // way in both cases.
      g_main_loop_run(loop_);
      if (connection_ != nullptr) g_object_unref(connection_);
      g_main_loop_unref(loop_);
      g_main_context_pop_thread_default(context_);
      g_main_context_unref(context_);
    });
    ready.wait(lock, [&] { return started; });
  }
  ~FakeFileManager() {
    // No thread exists when the daemon gave no address. Otherwise the join comes before the kill,
    // so the connection is released while its bus is still up.
    if (thread_.joinable()) {
      g_main_context_invoke(context_, [](gpointer loop) { g_main_loop_quit(static_cast<GMainLoop*>(loop)); return G_SOURCE_REMOVE; }, loop_);
      thread_.join();
    }
    // The check matters because kill() with pid 0 would signal the test's own process group.
    if (pid_ > 0) kill(pid_, SIGTERM);
  }

  const std::string& address() const { return address_; }
  bool running() const { return serving_; }
  // Returns a copy made under the lock, since the handler appends from the other thread.
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  // Registers the object before asking for the bus name, so a client that finds the name also
  // finds the object behind it.
  void serve() {
    connection_ = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (connection_ == nullptr) return;
    static const char* xml =
        "<node><interface name='org.freedesktop.FileManager1'><method name='ShowItems'>"
        "<arg type='as' name='URIs' direction='in'/><arg type='s' name='StartupId' direction='in'/>"
        "</method></interface></node>";
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml, nullptr);
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
           GDBusMethodInvocation* invocation, gpointer self) {
          auto* fm = static_cast<FakeFileManager*>(self);
          gchar* text = g_variant_print(parameters, FALSE);
          {
            std::lock_guard lock(fm->mutex_);
            fm->calls_.push_back(std::string(method) + text);
          }
          g_free(text);
          // The null value sends an empty reply; without one the caller would wait until its
          // five-second limit.
          g_dbus_method_invocation_return_value(invocation, nullptr);
        },
        nullptr, nullptr, {}};
    g_dbus_connection_register_object(connection_, "/org/freedesktop/FileManager1", info->interfaces[0], &vtable,
                                      this, nullptr, nullptr);
    // The registration holds its own reference to the interface description, so the parsed node
    // can go.
    g_dbus_node_info_unref(info);
    GVariant* owned = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.FileManager1", 0u), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        nullptr);
    if (owned != nullptr) {
      serving_ = true;
      g_variant_unref(owned);
    }
  }

  std::string address_;
  int pid_ = 0;
  std::thread thread_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* connection_ = nullptr;
  bool serving_ = false;
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

TEST(Reveal, AsksTheFileManagerToShowTheItem) {
  FakeFileManager fm;
  if (!fm.running()) GTEST_SKIP() << "dbus-daemon is not available";
  test::TempDir dir;
  test::write_file(dir.path() / "a b.html", "x");
  // The extra "." must vanish through normalization and the space must arrive as "%20". Comparing
  // the whole list also proves that exactly one call was made.
  Result<void> shown = show_in_file_manager(dir.path() / "." / "a b.html", fm.address());
  ASSERT_TRUE(shown) << shown.error().message();
  EXPECT_EQ(fm.calls(), std::vector<std::string>{"ShowItems(['file://" + dir.path().string() + "/a%20b.html'], '')"});
}

struct Shown {
  std::vector<fs::path> paths;
  // The returned function points back at this object, which therefore has to outlive it.
  ShowInFileManager show() {
    return [this](const fs::path& p) -> Result<void> {
      paths.push_back(p);
      return {};
    };
  }
};

TEST(Reveal, OnlyRecordedExportsAreShown) {
  test::TempDir dir;
  std::vector<fs::path> recorded;
  std::vector<fs::path> files;
  for (int i = 0; i < 33; ++i) {
    files.push_back(dir.path() / ("out" + std::to_string(i) + ".html"));
    test::write_file(files.back(), "x");
  }
  Shown shown;
  EXPECT_EQ(reveal_export(recorded, files[0].string(), shown.show()).error().message(),
            "invalid path: not an exported file");
  // After all 33 files are recorded, the first is refused again while the one at index 5 is still
  // accepted: the list drops its oldest entries.
  for (const fs::path& f : files) record_exported_file(recorded, f);
  EXPECT_EQ(reveal_export(recorded, files[0].string(), shown.show()).error().message(),
            "invalid path: not an exported file");
  // Written with the other separator, the recorded file is the one shown.
  std::string backslashed = files[5].string();
  std::ranges::replace(backslashed, '/', '\\');
  ASSERT_TRUE(reveal_export(recorded, backslashed, shown.show()));
  EXPECT_EQ(shown.paths, std::vector<fs::path>{files[5]});

  // The file is still in the list but gone from disk, so the answer is NotFound and not
  // InvalidPath.
  fs::remove(files[6]);
  EXPECT_EQ(reveal_export(recorded, files[6].string(), shown.show()).error().message(),
            "not found: " + files[6].string());
  const ShowInFileManager refuses = [](const fs::path&) -> Result<void> { return fail(AppError::other("no bus")); };
  const AppError failed = reveal_export(recorded, files[7].string(), refuses).error();
  EXPECT_EQ(failed.kind(), AppError::Kind::Other);
  EXPECT_EQ(failed.payload(), "no bus");
}

TEST(Reveal, VaultEntries) {
  test::TempDir dir;
  test::write_file(dir.path() / "notes" / "a.md", "x");
  Shown shown;
  // The bare name is enough to find "notes/a.md" in the vault.
  ASSERT_TRUE(reveal_entry(dir.path(), "a.md", shown.show()));
  EXPECT_EQ(shown.paths.size(), 1u);
  EXPECT_EQ(reveal_entry(dir.path(), "../x.md", shown.show()).error().kind(), AppError::Kind::InvalidPath);
  EXPECT_EQ(reveal_entry(dir.path(), "none.md", shown.show()).error().message(), "not found: none.md");
  // The count is still one, so neither failing request reached the callback.
  EXPECT_EQ(shown.paths.size(), 1u);
}

}  // namespace
}  // namespace tamsel::documents
