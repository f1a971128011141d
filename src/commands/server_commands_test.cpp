/*
 * Runs the server and launcher commands through the fixture's call() and checks the exact answers,
 * the settings file and the server itself. The servers are real ones in the test process: the
 * tests post to them over loopback, hold ports to force a fallback and shut down a listening
 * socket to end a server. The launcher tests swap the environment in services_ and look at what
 * stands at the launcher's path afterwards. Most checks read the outcome back through status(), so
 * a fault in mcp_status shows up in many tests at once.
 */
#include "commands/server_commands.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "command_fixture.h"
#include "platform/file_io.h"
#include "shell/mcp_control.h"
#include "tools/app_api.h"
#include "vault_store/layout.h"

namespace tamsel::commands {
namespace {
namespace fs = std::filesystem;
namespace asio = boost::asio;
namespace http = boost::beast::http;
using asio::ip::tcp;
using namespace std::chrono_literals;
using Answer = shell::HeadlessShell::Answer;

// Needs no initialize before it and no open vault, so its HTTP status speaks for the token alone:
// 200 when accepted, 401 when refused.
constexpr std::string_view kPing = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";

// One POST to the server's /mcp with `token`, as an agent's HTTP client sends it; the
// status and body of the reply.
http::response<http::string_body> post_mcp(std::uint16_t port, std::string_view token, std::string_view body) {
  // The calls here block and take no error code, so a failed connection throws
  // boost::system::system_error. StartStatusStopAndStartAgain relies on that to show that a
  // stopped server no longer answers.
  asio::io_context io;
  tcp::socket socket(io);
  socket.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port));
  // 11 is how Beast writes HTTP/1.1.
  http::request<http::string_body> request{http::verb::post, "/mcp", 11};
  request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  request.set(http::field::authorization, "Bearer " + std::string(token));
  request.set(http::field::content_type, "application/json");
  request.set(http::field::accept, "application/json, text/event-stream");
  request.body() = std::string(body);
  // Sets Content-Length from the body, so it has to come after the body is assigned.
  request.prepare_payload();
  http::write(socket, request);
  boost::beast::flat_buffer buffer;
  http::response<http::string_body> response;
  http::read(socket, buffer, response);
  return response;
}

// A listener on 127.0.0.1:`port` (reused addresses allowed, as a closing earlier server's
// port may be); none when the port cannot be taken, by us or anyone.
std::unique_ptr<tcp::acceptor> hold_port(asio::io_context& io, std::uint16_t port) {
  auto acceptor = std::make_unique<tcp::acceptor>(io);
  boost::system::error_code ec;
  acceptor->open(tcp::v4(), ec);
  // The option must be set before the bind to have an effect on it. Each step runs only while ec
  // is clear, so the first failure skips the rest and ends in the null return.
  if (!ec) acceptor->set_option(asio::socket_base::reuse_address(true), ec);
  // With port 0 the system picks a free port, and the caller reads the number from
  // local_endpoint().
  if (!ec) acceptor->bind(tcp::endpoint(asio::ip::address_v4::loopback(), port), ec);
  if (!ec) acceptor->listen(16, ec);
  if (ec) return nullptr;
  return acceptor;
}

// The descriptor of the socket listening on `port` in this process; -1 when none.
int listening_socket(std::uint16_t port) {
  // The server runs inside the test process, so its socket is among the descriptors Linux lists in
  // /proc/self/fd.
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  int found = -1;
  while (dirent* entry = ::readdir(dir)) {
    // "." and ".." become 0 here, which only means that descriptor 0 is looked at more than once.
    // Descriptors that are not sockets fail getsockname and are passed over.
    const int fd = std::atoi(entry->d_name);
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    int listening = 0;
    socklen_t optlen = sizeof listening;
    // An accepted connection has the same local port as its listener, and SO_ACCEPTCONN tells the
    // two apart. sin_port is in network byte order, hence the ntohs.
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0 && addr.sin_family == AF_INET &&
        ntohs(addr.sin_port) == port && ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &optlen) == 0 &&
        listening != 0) {
      found = fd;
    }
  }
  ::closedir(dir);
  return found;
}

// Gives each test a vault folder laid out on disk but not stored in the settings: the commands see
// no open vault until a test calls set_vault_path.
class ServerCommands : public test::CommandFixture {
 protected:
  void SetUp() override {
    fs::create_directories(vault());
    ASSERT_TRUE(vault_store::ensure_vault_layout(vault()).has_value());
    // Port 0: the system chooses, so tests running side by side never meet on 13200.
    ASSERT_TRUE(settings_.update([](AppConfig& c) { c.mcpServer.port = 0; }));
  }
  fs::path vault() const { return dir_.path() / "vault"; }
  fs::path config_file() const { return app_folder() / "config.json"; }
  // Holds for an environment whose HOME is the "home" folder under dir_; a test with another home
  // has to build the path itself.
  fs::path shim() const { return dir_.path() / "home" / ".local" / "bin" / "tamsel"; }
  // The same lookup the install command uses, so the expected launcher text names the test program
  // itself.
  std::string exe() const { return running_executable().value().string(); }

  // mcp_status's answer, read back.
  McpStatus status() {
    const Answer a = call("mcp_status");
    EXPECT_EQ(a.kind, shell::AnswerKind::Ok) << a.json_text;
    const nlohmann::json j = nlohmann::json::parse(a.json_text);
    McpStatus s;
    if (!j["vaultPath"].is_null()) s.vaultPath = j["vaultPath"].get<std::string>();
    // The codec reads the project's own JSON values, not nlohmann's, so the member is dumped to
    // text and parsed again.
    s.access = *json::Codec<CliAccess>::read(*json::parse_text(j["access"].dump()));
    s.executable = j["executable"].get<std::string>();
    if (!j["installedAt"].is_null()) s.installedAt = j["installedAt"].get<std::string>();
    s.server.running = j["server"]["running"].get<bool>();
    s.server.port = j["server"]["port"].get<std::uint16_t>();
    // Only the presence of activity is carried over: a default McpActivity stands for whatever was
    // there, so tests may ask has_value() but not read its contents. The sessions are not read
    // back either.
    if (!j["server"]["activity"].is_null()) s.server.activity = McpActivity{};
    s.server.token = j["server"]["token"].get<std::string>();
    return s;
  }
  // Compares the whole text, so the order of the members and the spacing count as well as the
  // values.
  void expect_ok(const Answer& a, std::string_view json) const {
    EXPECT_EQ(a.kind, shell::AnswerKind::Ok) << a.json_text;
    EXPECT_EQ(a.json_text, json);
  }
  // The message is put between the quotes unescaped, so it must not contain quotes or backslashes.
  void expect_error(const Answer& a, std::string_view kind, std::string_view message) const {
    EXPECT_EQ(a.kind, shell::AnswerKind::Error);
    EXPECT_EQ(a.json_text, R"({"kind":")" + std::string(kind) + R"(","message":")" + std::string(message) + R"("})");
  }
};

TEST_F(ServerCommands, StatusWithoutAVaultOrServer) {
  // The port is the 0 stored by SetUp, and the token is empty because only a start or a rotation
  // makes one.
  expect_ok(call("mcp_status"), R"({"vaultPath":null,"access":"readOnly","sessions":[],"executable":")" + exe() +
                                    R"(","installedAt":null,"server":{"running":false,"port":0,"activity":null,"token":""}})");
}

TEST_F(ServerCommands, StartStatusStopAndStartAgain) {
  // The start is expected to leave three things in the settings: the enabled mark, a real port in
  // place of the 0, and a token of 64 hex digits, made because none was stored.
  expect_ok(call("mcp_server_start"), "null");
  const AppConfig started = settings_.load_config();
  EXPECT_TRUE(started.mcpServer.enabled);
  EXPECT_NE(started.mcpServer.port, 0);  // the port the system chose is kept
  EXPECT_TRUE(std::regex_match(started.mcpServer.token, std::regex("[0-9a-f]{64}"))) << started.mcpServer.token;

  McpStatus s = status();
  EXPECT_TRUE(s.server.running);
  EXPECT_EQ(s.server.port, started.mcpServer.port);
  EXPECT_TRUE(s.server.activity.has_value());
  EXPECT_EQ(s.server.token, started.mcpServer.token);
  EXPECT_EQ(post_mcp(s.server.port, s.server.token, kPing).result_int(), 200u);

  // A second start changes nothing, not even the settings file.
  const std::string file = platform::read_file(config_file()).value();
  // The file was read just before this call, so comparing it afterwards also catches a save that
  // would write a different token or port.
  expect_ok(call("mcp_server_start"), "null");
  EXPECT_EQ(platform::read_file(config_file()).value(), file);
  EXPECT_EQ(status().server.port, s.server.port);

  expect_ok(call("mcp_server_stop"), "null");
  s = status();
  EXPECT_FALSE(s.server.running);
  EXPECT_FALSE(s.server.activity.has_value());
  // The stop keeps the port: with nothing running, the status still shows the number saved by the
  // start.
  EXPECT_EQ(s.server.port, started.mcpServer.port);
  EXPECT_FALSE(settings_.load_config().mcpServer.enabled);
  // The port is already closed when the stop answers, so the post ends in an exception and not in
  // an HTTP status.
  EXPECT_THROW(post_mcp(started.mcpServer.port, started.mcpServer.token, kPing), boost::system::system_error);

  // Stopping with nothing running still saves the server as disabled.
  ASSERT_TRUE(settings_.set_mcp_enabled(true));
  // No server runs here, but the settings were just marked enabled by hand, so only a save by the
  // stop can clear that mark.
  expect_ok(call("mcp_server_stop"), "null");
  EXPECT_FALSE(settings_.load_config().mcpServer.enabled);

  // The token made by the first start stays.
  expect_ok(call("mcp_server_start"), "null");
  EXPECT_EQ(status().server.token, started.mcpServer.token);
  EXPECT_TRUE(status().server.running);
}

TEST_F(ServerCommands, TheTokenIsKeptProtectedOnDisk) {
  expect_ok(call("mcp_server_start"), "null");
  const std::string token = status().server.token;
  // Checked first because the search below means something only for a real token; an empty one
  // would be found in every text.
  ASSERT_EQ(token.size(), 64u);
  // The status hands the token out in clear, while the file must not contain those characters in a
  // row.
  EXPECT_EQ(platform::read_file(config_file()).value().find(token), std::string::npos);
}

TEST_F(ServerCommands, BusyPortMovesToAFallbackAndAllTenBusyFailsWithNothingStarted) {
  asio::io_context io;
  // This listener stays open to the end of the test, so the asked port is busy for both starts.
  auto taken = hold_port(io, 0);
  ASSERT_TRUE(taken);
  const std::uint16_t asked = taken->local_endpoint().port();
  ASSERT_TRUE(settings_.update([&](AppConfig& c) { c.mcpServer.port = asked; }));

  expect_ok(call("mcp_server_start"), "null");
  const McpStatus s = status();
  EXPECT_TRUE(s.server.running);
  // If the asked port is 40000, for example, the server must end up on one of 40001 to 40010.
  EXPECT_GT(s.server.port, asked);
  EXPECT_LE(s.server.port, asked + cli::kMcpHttpPortFallbacks);
  // The fallback replaces the asked port in the settings, which is why the asked one is stored
  // again before the second start.
  EXPECT_EQ(settings_.load_config().mcpServer.port, s.server.port);
  expect_ok(call("mcp_server_stop"), "null");

  // The asked port and the ten after it, each held here or by someone else.
  ASSERT_TRUE(settings_.update([&](AppConfig& c) { c.mcpServer.port = asked; }));
  std::vector<std::unique_ptr<tcp::acceptor>> held;
  for (unsigned p = asked + 1u; p <= asked + unsigned{cli::kMcpHttpPortFallbacks}; ++p) {
    // A null result is kept as well: a port that can't be taken here is busy anyway, which is all
    // the test needs.
    held.push_back(hold_port(io, static_cast<std::uint16_t>(p)));
  }
  const Answer failed = call("mcp_server_start");
  EXPECT_EQ(failed.kind, shell::AnswerKind::Error);
  // Only the fixed beginning is compared; what follows the colon is left open.
  EXPECT_TRUE(failed.json_text.starts_with(R"({"kind":"other","message":"could not start the MCP server: )"))
      << failed.json_text;
  // A failed start leaves the settings as they were before it: still disabled from the stop, and
  // with the asked port instead of one of the fallbacks tried.
  const AppConfig after = settings_.load_config();
  EXPECT_FALSE(after.mcpServer.enabled);
  EXPECT_EQ(after.mcpServer.port, asked);
  EXPECT_FALSE(status().server.running);
}

TEST_F(ServerCommands, StartWhoseSaveFailsLeavesNoServer) {
  // Creates the settings file that the next line makes read-only, and gives the start a token of
  // the usual length, so it has none to make.
  ASSERT_TRUE(settings_.set_mcp_token(std::string(64, 'a')));
  fs::permissions(config_file(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const std::string file = platform::read_file(config_file()).value();
  const Answer a = call("mcp_server_start");
  EXPECT_EQ(a.kind, shell::AnswerKind::Error) << a.json_text;
  EXPECT_TRUE(a.json_text.starts_with(R"({"kind":"io",)")) << a.json_text;
  EXPECT_EQ(platform::read_file(config_file()).value(), file);
  {
    // The server's state is shared with the commands, so it is read under its mutex. The block
    // ends the lock before status() is called, so that command never has to wait for a mutex held
    // by this thread. A null pointer also says more than running being false, which a server whose
    // thread has ended shows too.
    std::lock_guard lock(states_.get<McpServer>().mutex);
    EXPECT_EQ(states_.get<McpServer>().server, nullptr);
  }
  EXPECT_FALSE(status().server.running);
}

TEST_F(ServerCommands, RotateOverAnUnreadableSettingsFileKeepsThatFileAside) {
  test::write_file(config_file(), "{ not json");
  expect_ok(call("mcp_rotate_token"), "null");
  // The rotation succeeds from the defaults and the new token is readable afterwards, so the
  // settings file has been replaced by a valid one.
  EXPECT_EQ(status().server.token.size(), 64u);
  bool kept = false;
  // The end of the kept file's name is not known here, so the folder is searched by the beginning.
  // Should several files match, the last one visited decides.
  for (const auto& entry : fs::directory_iterator(app_folder())) {
    if (entry.path().filename().string().starts_with("config.json.bad-")) {
      kept = platform::read_file(entry.path()).value() == "{ not json";
    }
  }
  EXPECT_TRUE(kept);
}

TEST_F(ServerCommands, RotatedTokenIsRefusedByTheRunningServerAtOnce) {
  ASSERT_TRUE(settings_.set_vault_path(vault().string()));
  expect_ok(call("mcp_server_start"), "null");
  const McpStatus before = status();
  // Shows that the old token works before the rotation, so the 401 further down can only come from
  // the rotation.
  ASSERT_EQ(post_mcp(before.server.port, before.server.token, kPing).result_int(), 200u);

  expect_ok(call("mcp_rotate_token"), "null");
  const McpStatus after = status();
  EXPECT_TRUE(std::regex_match(after.server.token, std::regex("[0-9a-f]{64}")));
  EXPECT_NE(after.server.token, before.server.token);
  EXPECT_EQ(after.server.port, before.server.port);  // not restarted
  // Both posts go to the port from before the rotation: the server already running must drop the
  // old token and take the new one.
  EXPECT_EQ(post_mcp(before.server.port, before.server.token, kPing).result_int(), 401u);
  EXPECT_EQ(post_mcp(before.server.port, after.server.token, kPing).result_int(), 200u);
}

TEST_F(ServerCommands, ServerWhoseThreadEndedIsNotRunningAndStartsAgain) {
  expect_ok(call("mcp_server_start"), "null");
  const std::uint16_t port = status().server.port;
  // The socket is found from outside because no command ends the server's thread without also
  // stopping the server.
  const int fd = listening_socket(port);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::shutdown(fd, SHUT_RDWR), 0);  // the server's wait for a request fails
  // The thread ends in its own time, so the status is polled every 10 ms for up to five seconds.
  // Running out of time only ends the loop; the expectation after it is what fails the test.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (status().server.running && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);

  const McpStatus s = status();
  EXPECT_FALSE(s.server.running);
  EXPECT_FALSE(s.server.activity.has_value());
  // A start with a running server changes nothing, so this one must not take the ended server for
  // a running one. The post below shows that a new one really answers.
  expect_ok(call("mcp_server_start"), "null");
  const McpStatus restarted = status();
  EXPECT_TRUE(restarted.server.running);
  EXPECT_EQ(post_mcp(restarted.server.port, restarted.server.token, kPing).result_int(), 200u);
}

TEST_F(ServerCommands, AgentsOnlineNamesTheClientsOfTheRunningServer) {
  ASSERT_TRUE(settings_.set_vault_path(vault().string()));
  expect_ok(call("mcp_server_start"), "null");
  const McpStatus s = status();
  // initialize is the request that carries the client's name. The list gives "Test Agent" as
  // "Test-Agent", with a hyphen for the space.
  const auto init = post_mcp(
      s.server.port, s.server.token,
      R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18","clientInfo":{"name":"Test Agent","version":"1"}}})");
  ASSERT_EQ(init.result_int(), 200u) << init.body();
  expect_ok(call("agents_online"), R"(["Test-Agent"])");
  // Fifteen minutes on it is still listed, a millisecond later no longer.
  clock_.advance(900'000);
  expect_ok(call("agents_online"), R"(["Test-Agent"])");
  clock_.advance(1);
  expect_ok(call("agents_online"), "[]");
  // Back to exactly fifteen minutes, when the agent still counts as online, so the empty list
  // below comes from the stop and not from the time.
  clock_.advance(-1);
  expect_ok(call("mcp_server_stop"), "null");
  expect_ok(call("agents_online"), "[]");
}

TEST_F(ServerCommands, SetAccessStoresTheLevelForTheSettingsVault) {
  // The level is valid, but no vault path is stored that it could be kept for.
  expect_error(call("mcp_set_access", R"({"access":"full"})"), "not_found", "not found: no vault is open");
  // Still without a vault, yet the answer is about the argument: the level is read before the
  // vault is looked for.
  const Answer refused = call("mcp_set_access", R"({"access":"admin"})");
  EXPECT_EQ(refused.kind, shell::AnswerKind::Error);
  // A refusal is a bare JSON string, not an object with kind and message, so expect_error does not
  // fit here.
  EXPECT_EQ(refused.json_text,
            R"("invalid args `access` for command `mcp_set_access`: unknown variant `admin`, expected one of `off`, `readOnly`, `readWrite`, `full`")");
  EXPECT_TRUE(settings_.load_config().cliAccess.empty());

  ASSERT_TRUE(settings_.set_vault_path(vault().string()));
  expect_ok(call("mcp_set_access", R"({"access":"off"})"), "null");
  EXPECT_EQ(status().access, CliAccess::Off);
  const AppConfig config = settings_.load_config();
  EXPECT_EQ(config.cliAccess.size(), 1u);
  // The agent tools find the level by the vault's canonical path, however it is written.
  EXPECT_EQ(cli::stored_cli_access(config.cliAccess, vault().string() + "/"), CliAccess::Off);
  // "vault/./notes/.." names the vault itself, as does the path with a slash at its end, so both
  // must find the single entry.
  EXPECT_EQ(cli::stored_cli_access(config.cliAccess, (vault() / "." / "notes" / "..").string()), CliAccess::Off);
  // With both optionals empty the vault comes from the config, and its stored level with it.
  auto resolved = cli::resolve_vault(env_, std::nullopt, std::nullopt, config);
  ASSERT_TRUE(resolved) << resolved.error();
  EXPECT_EQ(resolved->access, CliAccess::Off);
}

// --- The launcher ------------------------------------------------------------------------------

TEST_F(ServerCommands, InstallWritesTheLauncherAndUninstallRemovesIt) {
  const fs::path bin = shim().parent_path();
  // One value of PATH, none meaning that the variable is not set, and whether the launcher's
  // folder should be reported as being on it.
  struct Case {
    std::optional<std::string> path;
    bool on_path;
  };
  // An empty PATH counts like a missing one, and slashes at the end of an entry don't matter:
  // "bin//" still matches the folder.
  const Case cases[] = {
      {std::nullopt, false},
      {"", false},
      {"/usr/bin:" + bin.string(), true},
      {"/usr/bin:" + bin.string() + "//:/bin", true},
      {"/usr/bin", false},
  };
  for (const Case& c : cases) {
    std::map<std::string, std::string> vars = {{"APPDATA", (dir_.path() / "appdata").string()},
                                               {"HOME", (dir_.path() / "home").string()}};
    if (c.path) vars["PATH"] = *c.path;
    services_.env = test::env_of(vars);
    const Answer a = call("mcp_install_cli");
    // From the second round on, the install meets its own launcher from the round before and must
    // accept it with the same answer.
    expect_ok(a, R"({"path":")" + shim().string() + R"(","onPath":)" + (c.on_path ? "true" : "false") + "}");
  }
  // The script replaces its shell with the executable through exec and hands on every argument
  // unchanged through "$@".
  EXPECT_EQ(platform::read_file(shim()).value(), "#!/bin/sh\nexec '" + exe() + "' \"$@\"\n");
  EXPECT_EQ(test::mode_of(shim()), 0755u);
  EXPECT_EQ(status().installedAt, shim().string());

  expect_ok(call("mcp_uninstall_cli"), "null");
  EXPECT_FALSE(fs::exists(shim()));
  EXPECT_EQ(status().installedAt, std::nullopt);
  expect_ok(call("mcp_uninstall_cli"), "null");  // nothing there: nothing to do
}

TEST_F(ServerCommands, WhatStandsAtTheLauncherPath) {
  // A file of the user's is refused and kept.
  test::write_file(shim(), "#!/bin/sh\necho mine\n");
  expect_error(call("mcp_install_cli"), "invalid_input",
               "invalid input: " + shim().string() + " already exists and isn't a link; remove it first");
  EXPECT_EQ(platform::read_file(shim()).value(), "#!/bin/sh\necho mine\n");
  // Uninstall answers success although it leaves the file: what is not this program's launcher
  // counts as nothing to remove.
  expect_ok(call("mcp_uninstall_cli"), "null");
  EXPECT_TRUE(fs::exists(shim()));

  // So is a folder.
  fs::remove(shim());
  fs::create_directories(shim());
  EXPECT_EQ(call("mcp_install_cli").kind, shell::AnswerKind::Error);
  EXPECT_TRUE(fs::is_directory(shim()));
  // Works because the folder is empty; fs::remove fails on one with contents.
  fs::remove(shim());

  // A launcher of another executable is left by uninstall and replaced by install.
  const std::string other = cli_shim_text("/opt/other tamsel/tamsel");
  test::write_file(shim(), other);
  expect_ok(call("mcp_uninstall_cli"), "null");
  EXPECT_EQ(platform::read_file(shim()).value(), other);
  // Only a launcher of the running executable counts as installed, so another one's is not
  // reported.
  EXPECT_EQ(status().installedAt, std::nullopt);
  EXPECT_EQ(call("mcp_install_cli").kind, shell::AnswerKind::Ok);
  EXPECT_TRUE(is_own_cli_shim(shim(), exe()));

  // A link goes, never what it leads to.
  fs::remove(shim());
  const fs::path target = dir_.path() / "elsewhere.txt";
  test::write_file(target, "keep me");
  fs::create_symlink(target, shim());
  EXPECT_EQ(call("mcp_install_cli").kind, shell::AnswerKind::Ok);
  // The link must be replaced and not followed: writing through it would put the script into
  // elsewhere.txt.
  EXPECT_FALSE(fs::is_symlink(shim()));
  EXPECT_TRUE(is_own_cli_shim(shim(), exe()));
  EXPECT_EQ(platform::read_file(target).value(), "keep me");
}

TEST_F(ServerCommands, NoHomeFolder) {
  // HOME is missing in the first environment and empty in the second. An empty HOME is not treated
  // as missing, so the USERPROFILE beside it is not used.
  for (const auto& vars : std::vector<std::map<std::string, std::string>>{
           {{"APPDATA", (dir_.path() / "appdata").string()}},
           {{"APPDATA", (dir_.path() / "appdata").string()}, {"HOME", ""}, {"USERPROFILE", "/elsewhere"}}}) {
    services_.env = test::env_of(vars);
    expect_error(call("mcp_install_cli"), "other", "home folder is not set");
    expect_error(call("mcp_uninstall_cli"), "other", "home folder is not set");
    // The status does not fail without a home folder; it reports that nothing is installed.
    EXPECT_EQ(status().installedAt, std::nullopt);
  }
  EXPECT_FALSE(fs::exists(dir_.path() / ".local"));
  // USERPROFILE stands in for a missing HOME.
  services_.env = test::env_of({{"APPDATA", (dir_.path() / "appdata").string()},
                                {"USERPROFILE", (dir_.path() / "profile").string()}});
  EXPECT_EQ(call("mcp_install_cli").kind, shell::AnswerKind::Ok);
  EXPECT_TRUE(fs::exists(dir_.path() / "profile" / ".local" / "bin" / "tamsel"));
}

}  // namespace
}  // namespace tamsel::commands
