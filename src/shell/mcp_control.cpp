/*
 * Starts, stops and reports on the local MCP server, and writes or removes the launcher script.
 * The running server sits in McpServer, whose mutex guards the pointer; stopping moves the pointer
 * out under the mutex and waits for the thread after letting go. The settings store carries the
 * token, the enabled flag and the port, and mcp_status joins these with the live server's values.
 * Installing and recognising a launcher both use cli_shim_text, so uninstalling deletes only a
 * script that matches it exactly.
 */
#include "shell/mcp_control.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>

#include "mcp/http.h"
#include "platform/file_io.h"
#include "platform/random.h"
#include "user_folder/sessions.h"

namespace tamsel {
namespace fs = std::filesystem;

namespace {

// What the launcher says before and after the quoted path.
constexpr std::string_view kShimHead = "#!/bin/sh\nexec '";
// Closes the quote that kShimHead opens; "$@" hands each argument on as its own word, spaces
// included. install_cli_shim recognises launchers by these two pieces, so a change to either makes
// those already written count as foreign files.
constexpr std::string_view kShimTail = "' \"$@\"\n";

cli::McpHttpOptions server_options(const AppHandle& app) {
  AppServices& services = app.services();
  return cli::McpHttpOptions{
      .settings = services.settings, .env = services.env, .clock = services.clock, .usage = services.usage};
}

// A held server whose thread has ended answers nobody: it counts as none.
bool serving(const McpServer& holder) { return holder.server && holder.server->running(); }

// The pieces of a path between its "/" separators; empty pieces dropped, a leading "/" kept
// as its own piece so that "/a" and "a" differ.
std::vector<std::string> path_pieces(std::string_view text) {
  // For example "//home//u/" gives "/", "home", "u", the same pieces as "/home/u". When no
  // separator is left, end is the text's size and start passes it, which ends the loop.
  std::vector<std::string> pieces;
  if (text.starts_with('/')) pieces.emplace_back("/");
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('/', start), text.size());
    if (end > start) pieces.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

}  // namespace

// --- The server ------------------------------------------------------------------------------

Result<std::string> make_mcp_token() {
  std::string token;
  // A UUID has 36 characters, 4 of them hyphens, so each round adds 32 digits and two give 64. If
  // either draw fails, no half token is returned.
  for (int i = 0; i < 2; ++i) {
    auto uuid = platform::random_uuid_v4();
    if (!uuid) return fail(uuid.error());
    std::erase(*uuid, '-');
    token += *uuid;
  }
  return token;
}

Result<void> ensure_mcp_token(SettingsStore& settings) {
  if (!settings.load_config().mcpServer.token.empty()) return {};
  // Drawn before the store is asked, because the callback there returns a bare string and has no
  // way to report a failed random source.
  auto fresh = make_mcp_token();
  if (!fresh) return fail(fresh.error());
  // The store checks again under its lock, so two callers at once end with one token.
  auto token = settings.ensure_mcp_token([&] { return *fresh; });
  if (!token) return fail(token.error());
  return {};
}

Result<void> mcp_server_start(const AppHandle& app) {
  McpServer& holder = app.state<McpServer>();
  // Held to the end, so two starts cannot both bind.
  std::lock_guard lock(holder.mutex);
  if (serving(holder)) return {};
  // Its thread has ended already: letting it go waits for nothing.
  holder.server.reset();
  SettingsStore& settings = app.services().settings;
  // A token must be stored before the server can take its first request.
  if (auto token = ensure_mcp_token(settings); !token) return token;
  auto server = cli::McpHttpServer::start(server_options(app));
  if (!server) return fail(server.error());
  if (auto saved = settings.set_mcp_enabled(true, (*server)->port()); !saved) {
    (*server)->stop();
    return saved;
  }
  holder.server = std::move(*server);
  return {};
}

Result<void> mcp_server_stop(const AppHandle& app) {
  McpServer& holder = app.state<McpServer>();
  // Declared outside the block so that it outlives the lock: the wait for the thread happens with
  // the mutex free, and mcp_status can take it meanwhile.
  std::unique_ptr<cli::McpHttpServer> server;
  {
    std::lock_guard lock(holder.mutex);
    server = std::move(holder.server);
  }
  if (server) server->stop();
  return app.services().settings.set_mcp_enabled(false);
}

void start_mcp_server_at_startup(const AppHandle& app) {
  SettingsStore& settings = app.services().settings;
  if (!settings.load_config().mcpServer.enabled) return;
  if (!ensure_mcp_token(settings)) return;
  auto server = cli::McpHttpServer::start(server_options(app));
  if (!server) return;
  (void)settings.set_mcp_enabled(true, (*server)->port());
  std::unique_ptr<cli::McpHttpServer> before;
  {
    McpServer& holder = app.state<McpServer>();
    std::lock_guard lock(holder.mutex);
    // The start above ran without the mutex, so the holder may have been filled since; exchange
    // keeps the new server and hands back the earlier one.
    before = std::exchange(holder.server, std::move(*server));
  }
  // One held before (started meanwhile from the page) is stopped outside the lock.
  before.reset();
}

// Leaves the settings alone, unlike mcp_server_stop, so an enabled server starts again at the next
// launch.
void stop_mcp_server_at_exit(const AppHandle& app) {
  McpServer& holder = app.state<McpServer>();
  std::unique_ptr<cli::McpHttpServer> server;
  {
    std::lock_guard lock(holder.mutex);
    server = std::move(holder.server);
  }
  server.reset();
}

Result<void> mcp_rotate_token(const AppHandle& app) {
  auto token = make_mcp_token();
  if (!token) return fail(token.error());
  return app.services().settings.set_mcp_token(*token);
}

Result<void> mcp_set_access(const AppHandle& app, CliAccess access) {
  SettingsStore& settings = app.services().settings;
  const AppConfig config = settings.load_config();
  if (!config.vaultPath) return fail(AppError::not_found("no vault is open"));
  return settings.set_cli_access(*config.vaultPath, access);
}

Result<McpStatus> mcp_status(const AppHandle& app) {
  const AppConfig config = app.services().settings.load_config();
  McpStatus status;
  status.vaultPath = config.vaultPath;
  if (config.vaultPath) {
    if (auto it = config.cliAccess.find(*config.vaultPath); it != config.cliAccess.end()) status.access = it->second;
  }
  const std::optional<fs::path> folder = platform::user_folder_path(app.services().env);
  if (!folder) return fail(AppError::other("unknown path"));
  if (config.vaultPath) status.sessions = cli::list_live_sessions(cli::sessions_folder(*folder), *config.vaultPath);
  auto executable = running_executable();
  if (!executable) return fail(executable.error());
  status.executable = executable->string();
  // A missing home folder or another executable's launcher leaves installedAt unset and does not
  // fail the status.
  if (auto shim = cli_shim_path(app.services().env); shim && is_own_cli_shim(*shim, *executable)) {
    status.installedAt = shim->string();
  }
  // The stored port stands unless a live server is held, whose bound port then replaces it.
  status.server.port = config.mcpServer.port;
  {
    McpServer& holder = app.state<McpServer>();
    std::lock_guard lock(holder.mutex);
    if (serving(holder)) {
      status.server.running = true;
      status.server.port = holder.server->port();
      status.server.activity = holder.server->activity();
    }
  }
  status.server.token = config.mcpServer.token;
  return status;
}

// --- The launcher ----------------------------------------------------------------------------

Result<fs::path> running_executable() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fail(AppError::io(ec));
  return self;
}

Result<fs::path> cli_shim_path(const platform::Env& env) {
  const std::optional<fs::path> home = platform::home_folder(env);
  if (!home || !home->is_absolute()) return fail(AppError::other("home folder is not set"));
  return *home / ".local" / "bin" / "tamsel";
}

std::string cli_shim_text(const fs::path& executable) {
  std::string text(kShimHead);
  for (const char c : executable.string()) {
    // Between single quotes the shell expands nothing, so the quote is the one character to treat:
    // it closes the string, adds an escaped quote and opens the string again. /a'b becomes
    // '/a'\''b'.
    if (c == '\'') {
      text += "'\\''";
    } else {
      text += c;
    }
  }
  text += kShimTail;
  return text;
}

bool is_own_cli_shim(const fs::path& shim, const fs::path& executable) {
  auto text = platform::read_text_file(shim);
  return text && *text == cli_shim_text(executable);
}

bool path_lists_folder(const std::optional<std::string>& path_variable, const fs::path& folder) {
  if (!path_variable) return false;
  const std::vector<std::string> wanted = path_pieces(folder.string());
  std::string_view rest = *path_variable;
  for (;;) {
    // For ":" the first round reads an empty entry and leaves an empty rest; the second reads
    // that, finds no colon and gives false.
    const std::size_t colon = rest.find(':');
    const std::string_view entry = rest.substr(0, colon);
    // An empty entry names the working folder, never the launcher's.
    if (!entry.empty() && path_pieces(entry) == wanted) return true;
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

Result<CliInstall> install_cli_shim(const platform::Env& env, const fs::path& executable) {
  auto shim = cli_shim_path(env);
  if (!shim) return fail(shim.error());
  std::error_code ec;
  fs::create_directories(shim->parent_path(), ec);
  if (ec) return fail(AppError::io(ec));

  // Looks at the link and not at its target, so a dangling link is found and replaced too.
  const fs::file_status there = fs::symlink_status(*shim, ec);
  if (!ec && fs::exists(there)) {
    bool replaceable = fs::is_symlink(there);
    if (!replaceable && fs::is_regular_file(there)) {
      auto text = platform::read_text_file(*shim);
      // The size test keeps head and tail from sharing a character: in exec ' "$@" a single quote
      // would serve both as the end of the head and as the start of the tail, with no path between
      // them.
      replaceable = text && text->size() >= kShimHead.size() + kShimTail.size() && text->starts_with(kShimHead) &&
                    text->ends_with(kShimTail);
    }
    if (!replaceable) {
      return fail(AppError::invalid_input(shim->string() + " already exists and isn't a link; remove it first"));
    }
    // The link itself goes, never what it leads to.
    if (!fs::remove(*shim, ec) && ec) return fail(AppError::io(ec));
  }
  if (auto written = platform::write_file_atomic(*shim, cli_shim_text(executable), 0755); !written) {
    return fail(written.error());
  }
  return CliInstall{shim->string(), path_lists_folder(env("PATH"), shim->parent_path())};
}

Result<void> uninstall_cli_shim(const platform::Env& env, const fs::path& executable) {
  auto shim = cli_shim_path(env);
  if (!shim) return fail(shim.error());
  if (!is_own_cli_shim(*shim, executable)) return {};
  std::error_code ec;
  // remove gives false without an error when the file has already gone, which counts as done.
  if (!fs::remove(*shim, ec) && ec) return fail(AppError::io(ec));
  return {};
}

}  // namespace tamsel
