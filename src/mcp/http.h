// The local MCP HTTP server: the desktop application serves the Model Context Protocol
// to agents on 127.0.0.1, `POST` and `DELETE` on `/mcp`, with the same request handler as
// `tamsel mcp`.
//
// Before any protocol work a request must name the local machine in `Host` (and in
// `Origin` when it sends one) and carry the bearer token of the settings; the token, the
// port and the vault to serve come from the settings store, read afresh for every request,
// so a rotated token or another open vault applies to the very next request. Sessions are
// kept by `Mcp-Session-Id` (at most 64); the client names seen go to a registry that the
// agents-online view reads.
//
// One thread of its own answers the requests strictly one at a time, waiting 200 ms at a
// time and checking its stop flag between waits. The same thread reads every connection
// side by side, without waiting on any of them, so a slow or silent client never holds up
// another. Every connection carries one request: the reply closes it, so an unread rest of
// a body is never taken for another request. A request's header must arrive whole within
// 1 s of the connection, its body within the I/O time-out after that, or the connection is
// dropped. Connections still waiting for their header are idle; past 1024 of them (or
// when the process runs out of descriptors) the oldest idle one is dropped for the next.
// Headers are read up to 16 KiB, bodies up to 2 MiB (what follows is not read); a request
// whose body length is ambiguous (a transfer coding other than exactly "chunked", or one
// beside a length) is refused, and so is one that names more than one Host or Origin.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "agents/http_clients.h"
#include "base/error.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/user_dirs.h"
#include "records/vault_records.h"
#include "user_folder/settings_store.h"
#include "user_folder/usage.h"

namespace tamsel::cli {

inline constexpr std::uint16_t kDefaultMcpHttpPort = 13200;
// How many ports after the asked one are tried when it is taken.
inline constexpr std::uint16_t kMcpHttpPortFallbacks = 10;
inline constexpr std::size_t kMaxMcpHttpBodyBytes = 2'097'152;
inline constexpr std::size_t kMaxMcpHttpHeaderBytes = 16 * 1024;
inline constexpr std::size_t kMaxMcpHttpSessions = 64;
// Connections that have not yet sent their whole header; one more drops the oldest.
inline constexpr std::size_t kMaxMcpHttpIdleConnections = 1024;
// The longest wait of the server thread before it looks at its stop flag again.
inline constexpr std::chrono::milliseconds kMcpHttpWait{200};
inline constexpr std::chrono::milliseconds kDefaultMcpHttpHeaderTimeout{1000};
inline constexpr std::chrono::milliseconds kDefaultMcpHttpIoTimeout{2000};

inline constexpr int kMcpHttpServerError = -32000;
inline constexpr int kMcpHttpTokenError = -32001;

// What a server works with. The referenced objects must outlive the server.
struct McpHttpOptions {
  // The token, the port to ask for and the vault to serve (its `vaultPath` and access).
  const SettingsStore& settings;
  // TAMSEL_VAULT, the resolver's fallback when the settings name no vault.
  platform::Env env;
  const platform::Clock& clock;
  usage::UsageCounter& usage;
  platform::ProgramRunner run_program = platform::run_program_and_wait;
  // How long a request's header may take to arrive from the connection on.
  std::chrono::milliseconds header_timeout = kDefaultMcpHttpHeaderTimeout;
  // How long its body may take after the header, and its reply to be taken.
  std::chrono::milliseconds io_timeout = kDefaultMcpHttpIoTimeout;
  // How many connections may wait for their header at once.
  std::size_t max_idle_connections = kMaxMcpHttpIdleConnections;
};

// {"error":{"code","message"},"id":null,"jsonrpc":"2.0"} as compact text.
std::string jsonrpc_error_body(int code, std::string_view message);

// `Host` names this machine at the bound port: "127.0.0.1:{port}", "localhost:{port}" or
// "[::1]:{port}", in any letter case.
bool is_local_host(std::string_view host, std::uint16_t port);
// `Origin` is "http://" and localhost, 127.0.0.1 or [::1], then its end, ":" or "/".
bool is_local_origin(std::string_view origin);
// `Authorization` is "Bearer " and, trimmed of white space, the token. Never true for an
// empty token; takes the same time wherever the texts differ.
bool bearer_token_matches(std::string_view authorization, std::string_view token);

class McpHttpServer {
 public:
  // Listens on 127.0.0.1 at the settings' port, or the first free of the next ten (just
  // the one try for port 0, where the system chooses), and starts the server thread.
  // Other "could not start the MCP server: {}" with the last failure when nothing runs.
  static Result<std::unique_ptr<McpHttpServer>> start(McpHttpOptions options);

  // Stops the server and waits for its thread, like stop().
  ~McpHttpServer();
  McpHttpServer(const McpHttpServer&) = delete;
  McpHttpServer& operator=(const McpHttpServer&) = delete;

  // Sets the stop flag and waits until the thread has ended: at most the request in hand
  // and one 200 ms wait. The listening socket is closed and the sessions forgotten.
  void stop();

  // False once the server thread has ended, for whatever reason: after stop(), or when
  // listening failed or the thread met an error it could not go on from.
  bool running() const;

  // The port actually bound.
  std::uint16_t port() const { return port_; }

  // A copy of the recent traffic: the latest session's client, the time of the latest
  // accepted POST, the number of sessions.
  McpActivity activity() const;

  // The client names this run has seen, for the agents-online view.
  const HttpClientRegistry& http_clients() const;

  struct Core;

 private:
  McpHttpServer(std::unique_ptr<Core> core, std::uint16_t port);

  std::unique_ptr<Core> core_;
  std::uint16_t port_;
  std::thread thread_;
};

// The desktop application's managed state: the running server, or none. Whoever looks at
// or changes `server` holds `mutex`, and may take the server's own state inside it; the
// server thread never takes `mutex`. Stop a server only after taking it out and letting go
// of the lock, since stopping waits for its thread.
struct McpServer {
  std::mutex mutex;
  std::unique_ptr<McpHttpServer> server;
};

}  // namespace tamsel::cli
