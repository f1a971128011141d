// The desktop program's control of its local MCP HTTP server and of the command-line
// launcher: start (at set-up when the settings ask for it, or on the page's request), stop,
// status, the bearer token, what agents may do in the open vault, and the launcher script
// ~/.local/bin/tamsel through which a console finds this executable.
//
// The running server lives in the managed McpServer. Lock order: McpServer's mutex first,
// then the server's own state; nothing waits for a server thread while holding the mutex
// except for a server whose thread has already ended. The server thread never emits to the
// windows, so stopping it never waits on work that needs the main loop.
//
// The token is 64 lower-case hexadecimal digits from the operating system's random source;
// the settings store keeps it protected on disk, and mcp_status's answer is the only place
// it leaves the process in the clear.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/error.h"
#include "platform/user_dirs.h"
#include "records/agent_records.h"
#include "records/enums.h"
#include "records/json_codec.h"
#include "records/vault_records.h"
#include "shell/app_state.h"

namespace tamsel {

struct McpServerStatus {
  bool running = false;
  std::uint16_t port = 0;
  std::optional<McpActivity> activity;
  std::string token;
  friend bool operator==(const McpServerStatus&, const McpServerStatus&) = default;
};

struct McpStatus {
  std::optional<std::string> vaultPath;
  CliAccess access = CliAccess::ReadOnly;
  std::vector<Session> sessions;
  std::string executable;
  std::optional<std::string> installedAt;
  McpServerStatus server;
  friend bool operator==(const McpStatus&, const McpStatus&) = default;
};

struct CliInstall {
  std::string path;
  bool onPath = false;
  friend bool operator==(const CliInstall&, const CliInstall&) = default;
};

// --- The server ------------------------------------------------------------------------------

// A new token: the simple (hyphen-free) forms of two random version-4 UUIDs, one after the
// other. Io when the random source fails.
Result<std::string> make_mcp_token();

// Makes and saves a token when the settings hold none.
Result<void> ensure_mcp_token(SettingsStore& settings);

// Starts the server under McpServer's lock, held through the settings save: nothing happens
// when a live server is held; otherwise the token is ensured, the server started on the
// settings' port (or the next free of ten), and the settings saved with the server enabled
// on the port it bound. A failed save stops the new server and is the answer.
Result<void> mcp_server_start(const AppHandle& app);

// Takes the server out (under the lock), stops it and waits for its thread (after letting
// go of the lock), then saves the server as disabled, also when none ran.
Result<void> mcp_server_stop(const AppHandle& app);

// Set-up: starts the server when the settings enable it; any failure leaves it off,
// silently (and `enabled` set, so the next launch tries again).
void start_mcp_server_at_startup(const AppHandle& app);

// Stops a held server and waits for it: at the end of the program, before the services the
// server reads are gone.
void stop_mcp_server_at_exit(const AppHandle& app);

// Replaces the token; a running server asks for it at every request, so the old one is
// refused from the next request on.
Result<void> mcp_rotate_token(const AppHandle& app);

// Stores `access` for the settings' vaultPath, exactly as written there. NotFound "no vault
// is open" without one.
Result<void> mcp_set_access(const AppHandle& app, CliAccess access);

// The agents section of the settings: the vault and its stored access, its live sessions,
// this executable, the launcher when it is this executable's own, and the server (running
// only while its thread serves). Other with the resolver's text when the per-user folder
// cannot be named; Io when this executable's path cannot be read.
Result<McpStatus> mcp_status(const AppHandle& app);

// --- The launcher ----------------------------------------------------------------------------

// This executable's full path (/proc/self/exe). Io when it cannot be read.
Result<std::filesystem::path> running_executable();

// ~/.local/bin/tamsel under HOME, else USERPROFILE. Other "home folder is not set" without
// either, and also when the one that counts is not an absolute path (an empty HOME would
// otherwise put the launcher under whatever folder the program was started in).
Result<std::filesystem::path> cli_shim_path(const platform::Env& env);

// The launcher's text for `executable`: "#!/bin/sh" and one line that execs the path in
// single quotes (a quote in it written '\'') with "$@".
std::string cli_shim_text(const std::filesystem::path& executable);

// True when the file at `shim` holds exactly cli_shim_text(executable).
bool is_own_cli_shim(const std::filesystem::path& shim, const std::filesystem::path& executable);

// True when one of PATH's ":"-separated folders is `folder`, compared component by
// component (repeated and trailing separators do not count; letter case does). False
// without PATH.
bool path_lists_folder(const std::optional<std::string>& path_variable, const std::filesystem::path& folder);

// Writes the launcher for `executable` (mode 0755), its folder made when missing. Replaces a
// symbolic link (the link only) or a launcher written for any executable: a UTF-8 file that
// begins with "#!/bin/sh\nexec '" and ends with "' \"$@\"\n". Anything else there (another
// file, a folder) is refused with InvalidInput "{path} already exists and isn't a link;
// remove it first" and left alone. Io for the file-system failures.
Result<CliInstall> install_cli_shim(const platform::Env& env, const std::filesystem::path& executable);

// Deletes the launcher only when it is `executable`'s own; anything else stays.
Result<void> uninstall_cli_shim(const platform::Env& env, const std::filesystem::path& executable);

}  // namespace tamsel

namespace tamsel::json {

template <>
struct RecordTraits<McpServerStatus> {
  static constexpr std::string_view name = "McpServerStatus";
  static constexpr bool has_defaults = false;
  static constexpr auto fields =
      std::tuple{field("running", &McpServerStatus::running), field("port", &McpServerStatus::port),
                 field("activity", &McpServerStatus::activity), field("token", &McpServerStatus::token)};
};

template <>
struct RecordTraits<McpStatus> {
  static constexpr std::string_view name = "McpStatus";
  static constexpr bool has_defaults = false;
  static constexpr auto fields =
      std::tuple{field("vaultPath", &McpStatus::vaultPath), field("access", &McpStatus::access),
                 field("sessions", &McpStatus::sessions),   field("executable", &McpStatus::executable),
                 field("installedAt", &McpStatus::installedAt), field("server", &McpStatus::server)};
};

template <>
struct RecordTraits<CliInstall> {
  static constexpr std::string_view name = "CliInstall";
  static constexpr bool has_defaults = false;
  static constexpr auto fields = std::tuple{field("path", &CliInstall::path), field("onPath", &CliInstall::onPath)};
};

}  // namespace tamsel::json
