// Which agents work on the open vault right now: the client names of the live
// `tamsel mcp` sessions of that vault and the names the local MCP HTTP server saw in the
// last 15 minutes, normalised as agent names, sorted by their bytes, each once.
//
// The web interface asks for this while one of its tasks is claimed by an agent. The
// command layer gathers what the shell holds (the settings' vaultPath, the per-user
// folder, the running server's client registry) and hands it in; the session listing
// (agents_online_blocking) walks a folder and belongs on the blocking pool. HTTP names
// are not filtered by vault: the server serves whichever vault is open.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "agents/http_clients.h"
#include "base/error.h"
#include "platform/clock.h"
#include "platform/process_alive.h"
#include "records/agent_records.h"

namespace tamsel::cli {

// How long after its last request an HTTP client still counts as online.
inline constexpr std::int64_t kHttpClientWindowMs = 900'000;

// The live sessions of the vault named by `vault_path`, none without one. Deletes the
// session files of processes that are gone (list_live_sessions).
std::vector<Session> agents_online_blocking(const std::filesystem::path& app_folder,
                                            const std::optional<std::string>& vault_path,
                                            const platform::ProcessProbe& is_running = platform::process_is_running);

// The names the server saw at or after now - 15 minutes (0 when the clock reads less);
// none when no server runs (`http_clients` null).
std::vector<std::string> http_clients_online(const HttpClientRegistry* http_clients, const platform::Clock& clock);

// The sessions' client names, then the HTTP names, each normalised (normalize_agent_name);
// empty results dropped (a session whose agent has not sent `initialize` yet); sorted by
// bytes without duplicates. No case folding: "Bot" and "bot" are two names.
std::vector<std::string> agent_names_online(const std::vector<Session>& sessions,
                                            const std::vector<std::string>& http_names);

// The whole answer of `agents_online`, in one call. `app_folder` is the path resolver's
// answer: its failure fails the command as Other with the resolver's text.
Result<std::vector<std::string>> agents_online(const std::optional<std::string>& vault_path,
                                               const Result<std::filesystem::path>& app_folder,
                                               const HttpClientRegistry* http_clients, const platform::Clock& clock,
                                               const platform::ProcessProbe& is_running = platform::process_is_running);

}  // namespace tamsel::cli
