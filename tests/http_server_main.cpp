// A test-only program that runs the local MCP HTTP server for the client tests in
// tests/mcp: `tamsel_http_server VAULT PORT` (PORT 0 lets the system choose).
//
// It writes the settings the server reads into the per-user folder of its environment
// (the test points APPDATA at a folder of its own): the vault with full access, the port,
// and the bearer token from TAMSEL_HTTP_TOKEN. Then it prints the bound port on a line of
// standard output and serves until standard input ends.
#include <charconv>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "mcp/http.h"
#include "platform/clock.h"
#include "platform/user_dirs.h"
#include "user_folder/settings_store.h"
#include "user_folder/usage.h"

int main(int argc, char** argv) {
  using namespace tamsel;
  if (argc != 3) {
    std::cerr << "usage: tamsel_http_server VAULT PORT\n";
    return 2;
  }
  const std::string vault = argv[1];
  const std::string_view port_text = argv[2];
  std::uint16_t port = 0;
  if (auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
      ec != std::errc{} || end != port_text.data() + port_text.size()) {
    std::cerr << "tamsel_http_server: bad port " << port_text << "\n";
    return 2;
  }
  const char* token = std::getenv("TAMSEL_HTTP_TOKEN");
  if (token == nullptr || *token == '\0') {
    std::cerr << "tamsel_http_server: TAMSEL_HTTP_TOKEN is not set\n";
    return 2;
  }

  const platform::Env env = platform::process_env();
  const platform::SystemClock clock;
  SettingsStore store(env, clock, std::cerr);
  if (auto saved = store.update([&](AppConfig& c) {
        c.vaultPath = vault;
        c.cliAccess[vault] = CliAccess::Full;
        c.mcpServer.port = port;
        c.mcpServer.token = token;
      });
      !saved) {
    std::cerr << "tamsel_http_server: " << saved.error() << "\n";
    return 1;
  }

  usage::UsageCounter usage(env, clock);
  auto server = cli::McpHttpServer::start(cli::McpHttpOptions{.settings = store, .env = env, .clock = clock, .usage = usage});
  if (!server) {
    std::cerr << "tamsel_http_server: " << server.error() << "\n";
    return 1;
  }
  std::cout << (*server)->port() << std::endl;

  std::string line;
  while (std::getline(std::cin, line)) {
  }
  (*server)->stop();
  return 0;
}
