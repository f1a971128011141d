// The Model Context Protocol for agents: the request handler shared by both transports,
// and the transport over standard input and output that `tamsel mcp` runs.
//
// The handler answers the JSON-RPC 2.0 methods `initialize`, `tools/list`, `tools/call`
// and `ping` for one connection (vault, access level, client name) and keeps nothing
// between messages. A tool call runs through the catalogue's dispatcher for the
// connection's agent, is counted as usage and logged in the vault's agent log; a tool's
// failure is an ordinary result marked `isError`, never a JSON-RPC error. Answers are JSON
// values, so their objects print their members in name order.
//
// The standard-input transport reads one message a line, answers each with one compact
// line on standard output, flushed at once, and writes nothing else there. A line longer
// than kMaxMcpLineBytes is read in bounded pieces, thrown away and answered as a parse
// error, so an agent cannot make the process hold more than that in memory.
#pragma once

#include <cstddef>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/app_api.h"
#include "user_folder/sessions.h"
#include "tools/tool_def.h"
#include "base/error.h"
#include "platform/clock.h"
#include "platform/user_dirs.h"
#include "records/enums.h"
#include "user_folder/usage.h"

namespace tamsel::cli {

// Answered to an `initialize` that names no protocol version of its own.
inline constexpr const char* kMcpProtocolVersion = "2025-06-18";
inline constexpr const char* kMcpServerName = "tamsel";
inline constexpr const char* kMcpServerVersion = "0.17.0";

inline constexpr int kJsonRpcParseError = -32700;
inline constexpr int kJsonRpcMethodNotFound = -32601;

// The longest input line the standard-input transport takes: 64 MiB.
inline constexpr std::size_t kMaxMcpLineBytes = std::size_t{64} << 20;

// --- The request handler ---------------------------------------------------------------------

// One connection as every message of it is handled: the vault with its clock and helper
// programs, the access level, the client name ("" before any `initialize`, "unknown" when
// the agent gave none) and the process's usage counter.
struct McpConnection {
  const ToolEnv& env;
  CliAccess access = CliAccess::ReadOnly;
  std::string_view client;
  usage::UsageCounter& usage;
};

// The answer to one message, or none for a notification (a message without `id`, or one
// that is not an object).
std::optional<nlohmann::json> handle_mcp_request(const McpConnection& conn, const nlohmann::json& message);

// Each message in order with the same connection; the answers that are not none.
std::vector<nlohmann::json> handle_mcp_batch(const McpConnection& conn, const std::vector<nlohmann::json>& messages);

// {"id", "jsonrpc":"2.0", "result"}
nlohmann::json jsonrpc_result_response(const nlohmann::json& id, nlohmann::json result);
// {"error":{"code","message"}, "id", "jsonrpc":"2.0"}
nlohmann::json jsonrpc_error_response(const nlohmann::json& id, int code, std::string_view message);

// The text `initialize` gives the agent about the vault and how to work in it.
std::string mcp_instructions(CliAccess access);

// The catalogue's tools that `access` allows, in catalogue order, each as {annotations:
// {destructiveHint, readOnlyHint}, description, inputSchema, name}; none when it is off.
std::vector<nlohmann::json> list_tool_descriptors(CliAccess access);

// Runs a tool for the agent named after `client` (normalised; "agent" when nothing is left)
// and logs a `call` event unless the registry marks the tool as the status line (set_status)
// or it is a successful read-and-write tool (`read_write`, the entry's flag of that name),
// whose own writes are logged instead. Gives call_tool_text's answer unchanged: the pretty
// text of the tool's value, or its error.
Result<std::string> run_agent_tool_call(const ToolEnv& env, CliAccess access, std::string_view client,
                                           std::string_view tool, const nlohmann::json& args, bool read_write);

// --- Standard input and output ---------------------------------------------------------------

// One line of input without its "\n" and then one "\r". `too_long` marks a line of more than
// the limit's bytes before its "\n": it has been read to its end in pieces and thrown away,
// and `text` is empty.
struct InputLine {
  std::string text;
  bool too_long = false;
};

// Reads bytes up to and including the next "\n", or to the end of input. None at the end
// of input (no byte read). Io when the stream fails, or when a line within the limit is not
// valid UTF-8.
Result<std::optional<InputLine>> read_line_trimmed(std::istream& in, std::size_t limit = kMaxMcpLineBytes);

// Answers the messages of `in` on `out` until the input ends (success) or reading or
// writing fails (that error). The client name is taken from every `initialize`, with or
// without `id`, and stored in the session file when there is one.
Result<void> serve_stdio(std::istream& in, std::ostream& out, const ToolEnv& env, CliAccess access,
                         usage::UsageCounter& usage, SessionFile* session,
                         std::size_t line_limit = kMaxMcpLineBytes);

// `tamsel mcp` once the vault and access are known: writes "tamsel mcp: {vault} ({access
// word})" to `err`, registers the session in the per-user folder that `user_env` names
// (serving goes on without one when that fails), serves `in` and `out` as they were
// inherited, removes the session file and gives the exit code: 0 when the input ended,
// 1 after an input or output error, which is written to `err` as "tamsel: {}".
int run_mcp_stdio(const VaultContext& ctx, std::istream& in, std::ostream& out, std::ostream& err,
                  const platform::Clock& clock, const platform::Env& user_env, usage::UsageCounter& usage);

}  // namespace tamsel::cli
