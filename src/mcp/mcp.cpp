#include "mcp/mcp.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <iostream>
#include <memory>
#include <utility>

#include "agents/agent_log.h"
#include "tools/tool_def.h"
#include "tools/tools.h"
#include "records/json_codec.h"
#include "records/json_text.h"
#include "base/unicode.h"
#include "agents/agent_names.h"

namespace tamsel::cli {

namespace {

using nlohmann::json;

json initialize_result(CliAccess access, const json& params) {
  const json* asked = arg_member(params, "protocolVersion");
  const std::string version = asked && asked->is_string() ? asked->get<std::string>() : kMcpProtocolVersion;
  return json{{"capabilities", {{"tools", json::object()}}},
              {"instructions", mcp_instructions(access)},
              {"protocolVersion", version},
              {"serverInfo", {{"name", kMcpServerName}, {"version", kMcpServerVersion}}}};
}

json tools_call_result(const McpConnection& conn, const json& params) {
  const std::string name = optional_str_arg(params, "name");
  const json* given = arg_member(params, "arguments");
  json arguments = given ? *given : json::object();

  const ToolEntry* tool = find_tool(name);

  // The connection knows who its agent is; a claim is made in that name, whatever the
  // arguments say. Arguments of another type are left for the tool to refuse.
  if (tool && tool->flags.agent_is_client && !conn.client.empty() && conn.client != "unknown") {
    if (arguments.is_null()) arguments = json::object();
    if (arguments.is_object()) arguments["agent"] = std::string(conn.client);
  }

  if (tool) conn.usage.count_usage_events({"tool:" + name, "client:" + agent_slug(conn.client)});
  const bool read_write = tool && tool->flags.read_write;
  const std::string_view client = conn.client.empty() ? std::string_view("agent") : conn.client;

  Result<std::string> result = run_agent_tool_call(conn.env, conn.access, client, name, arguments, read_write);
  // Built member by member so that the text, which may be long, is moved and not copied.
  json item = json::object();
  item["text"] = result ? std::move(*result) : result.error().message();
  item["type"] = "text";
  json answer = json::object();
  answer["content"] = json::array();
  answer["content"].push_back(std::move(item));
  answer["isError"] = !result;
  return answer;
}

}  // namespace

// --- The request handler ---------------------------------------------------------------------

json jsonrpc_result_response(const json& id, json result) {
  return json{{"id", id}, {"jsonrpc", "2.0"}, {"result", std::move(result)}};
}

json jsonrpc_error_response(const json& id, int code, std::string_view message) {
  return json{{"error", {{"code", code}, {"message", message}}}, {"id", id}, {"jsonrpc", "2.0"}};
}

std::string mcp_instructions(CliAccess access) {
  return "Tamsel notes vault. This connection is " + std::string(access_word(access)) +
         ". Notes are Markdown files; paths are relative to the notes folder. These are the user's own notes and "
         "they may be editing them in Tamsel while you work: read a note before you write it, prefer adding to "
         "rewriting, and pass the rev from read_note back as expectedRev. On a conflict the note changed since you "
         "read it: read it again and redo the edit, never force it. Tamsel shows the user what you do: call "
         "set_status with one short line when you start and whenever your focus changes. Afterwards, tell the "
         "user which notes you changed (open_in_app shows one in Tamsel).";
}

std::vector<json> list_tool_descriptors(CliAccess access) {
  std::vector<json> out;
  if (access == CliAccess::Off) return out;
  for (const ToolDef& tool : shared_tool_catalogue()) {
    if (tool.level > access) continue;
    out.push_back(json{{"annotations",
                        {{"destructiveHint", tool.level == CliAccess::Full},
                         {"readOnlyHint", tool.level == CliAccess::ReadOnly}}},
                       {"description", tool.description},
                       {"inputSchema", tool.inputSchema},
                       {"name", tool.name}});
  }
  return out;
}

Result<std::string> run_agent_tool_call(const ToolEnv& env, CliAccess access, std::string_view client,
                                        std::string_view tool, const json& args, bool read_write) {
  std::string agent = normalize_agent_name(client);
  if (agent.empty()) agent = "agent";
  const agent_log::AgentWriteLog writes(std::move(agent), env.clock);
  ToolEnv agent_env = env;
  agent_env.agent = &writes;

  Result<std::string> result = call_tool_text(agent_env, access, tool, args);

  // A successful read-and-write tool leaves its own `write` and `claim` events, and
  // set_status its `status` event; everything else is logged as a call.
  const ToolEntry* entry = find_tool(tool);
  const bool status_line = entry && entry->flags.status_line;
  if (!status_line && !(result && read_write)) {
    const json* path = arg_member(args, "path");
    std::optional<std::string> rel;
    if (path && path->is_string()) rel = path->get<std::string>();
    agent_log::append_agent_event(
        env.root, Event{Event::Call{env.clock.now_ms(), writes.agent(), std::string(tool), std::move(rel), result.has_value()}});
  }
  return result;
}

std::optional<json> handle_mcp_request(const McpConnection& conn, const json& message) {
  if (!message.is_object()) return std::nullopt;
  const auto id = message.find("id");
  if (id == message.end()) return std::nullopt;

  const std::string method = optional_str_arg(message, "method");
  const json* given_params = arg_member(message, "params");
  const json params = given_params ? *given_params : json(nullptr);

  if (method == "ping") return jsonrpc_result_response(*id, json::object());
  if (method == "initialize") return jsonrpc_result_response(*id, initialize_result(conn.access, params));
  if (method == "tools/list") {
    json tools = json::array();
    for (json& d : list_tool_descriptors(conn.access)) tools.push_back(std::move(d));
    return jsonrpc_result_response(*id, json{{"tools", std::move(tools)}});
  }
  if (method == "tools/call") return jsonrpc_result_response(*id, tools_call_result(conn, params));
  return jsonrpc_error_response(*id, kJsonRpcMethodNotFound, "method not found");
}

std::vector<json> handle_mcp_batch(const McpConnection& conn, const std::vector<json>& messages) {
  std::vector<json> out;
  for (const json& message : messages) {
    if (auto answer = handle_mcp_request(conn, message)) out.push_back(std::move(*answer));
  }
  return out;
}

// --- Standard input and output ---------------------------------------------------------------

namespace {

// Makes room for `needed` bytes in all, for a line that goes on past its first piece.
// Such a line is likely long, so the room grows in two steps, 1 MiB and then the whole
// limit, instead of by doubling, which would copy a long line over and over and touch
// nearly twice its memory: room reserved and never written costs address space only. The
// room never exceeds `cap`.
void reserve_for_long_line(std::string& text, std::size_t needed, std::size_t cap) {
  if (needed <= text.capacity()) return;
  constexpr std::size_t kFirstStep = std::size_t{1} << 20;
  // A fresh string gets exactly the room asked for; growing one in place may double it.
  std::string bigger;
  bigger.reserve(std::min(cap, std::max(needed, needed <= kFirstStep ? kFirstStep : cap)));
  bigger.append(text);
  text.swap(bigger);
}

// The bytes a message's JSON value may take: twice its line, and never less than 64 MiB,
// so that only a line of very many small values reaches the bound.
constexpr std::size_t kMinMessageValueBytes = std::size_t{64} * 1024 * 1024;

// The message on a line: its JSON value when it is an object. Any other value is no
// message and gets no answer, so it is only checked, never built, and stands here as
// null. None when the line does not read, or when its value would take more than its
// bound: such a line is answered like one past the length limit.
std::optional<json> read_message(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos || text[start] != '{') {
    if (!tamsel::json::check_text(text)) return std::nullopt;
    return json(nullptr);
  }
  auto value = tamsel::json::parse_text_to_value(text, std::max(kMinMessageValueBytes, 2 * text.size()));
  if (!value) return std::nullopt;
  return std::move(*value);
}

}  // namespace

Result<std::optional<InputLine>> read_line_trimmed(std::istream& in, std::size_t limit) {
  // The line is read in pieces, so one past the limit is thrown away as it comes and never
  // costs more memory than the limit.
  std::array<char, 16 * 1024> piece;

  InputLine line;
  std::size_t length = 0;
  bool any = false;
  for (;;) {
    errno = 0;
    in.getline(piece.data(), static_cast<std::streamsize>(piece.size()));
    const auto extracted = static_cast<std::size_t>(in.gcount());
    if (in.bad()) return fail(AppError::io_errno(errno != 0 ? errno : EIO));
    if (extracted > 0) any = true;
    const bool at_end = in.eof();
    const bool piece_full = in.fail() && !at_end;
    const bool newline = !in.fail() && !at_end;
    const std::size_t stored = newline ? extracted - 1 : extracted;

    length += stored;
    if (length > limit) {
      if (!line.too_long) std::string().swap(line.text);
      line.too_long = true;
    } else {
      // A line that ends within its first piece, as most do, takes just its size.
      if (piece_full || !line.text.empty()) reserve_for_long_line(line.text, length, limit);
      line.text.append(piece.data(), stored);
    }
    if (!piece_full) break;
    in.clear();
  }
  if (!any) return std::optional<InputLine>();
  if (!line.too_long) {
    if (!line.text.empty() && line.text.back() == '\r') line.text.pop_back();
    if (!unicode::is_valid_utf8(line.text)) return fail(AppError::io(IoError::invalid_utf8()));
  }
  return std::optional<InputLine>(std::move(line));
}

Result<void> serve_stdio(std::istream& in, std::ostream& out, const ToolEnv& env, CliAccess access,
                         usage::UsageCounter& usage, SessionFile* session, std::size_t line_limit) {
  std::string client;
  for (;;) {
    auto line = read_line_trimmed(in, line_limit);
    if (!line) return fail(line.error());
    if (!*line) return {};

    std::optional<json> answer;
    if ((*line)->too_long) {
      answer = jsonrpc_error_response(nullptr, kJsonRpcParseError, "parse error");
    } else {
      std::string& text = (*line)->text;
      if (unicode::is_blank(text)) continue;
      std::optional<json> read = read_message(text);
      std::string().swap(text);  // the line's memory goes before the message is handled
      if (!read) {
        answer = jsonrpc_error_response(nullptr, kJsonRpcParseError, "parse error");
      } else {
        const json message = std::move(*read);
        const json* method = arg_member(message, "method");
        if (method && method->is_string() && *method == "initialize") {
          const json* params = arg_member(message, "params");
          const json* info = params ? arg_member(*params, "clientInfo") : nullptr;
          const json* name = info ? arg_member(*info, "name") : nullptr;
          client = name && name->is_string() ? name->get<std::string>() : std::string("unknown");
          if (session) set_session_client(*session, client);
        }
        answer = handle_mcp_request(McpConnection{env, access, client, usage}, message);
        if (!answer) continue;
      }
    }

    const std::string text = tamsel::json::value_to_compact(*answer) + "\n";
    errno = 0;
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    if (!out) return fail(AppError::io_errno(errno != 0 ? errno : EIO));
  }
}

int run_mcp_stdio(const VaultContext& ctx, std::istream& in, std::ostream& out, std::ostream& err,
                  const platform::Clock& clock, const platform::Env& user_env, usage::UsageCounter& usage) {
  // While the C++ standard streams stay in step with C's, standard input is read one byte
  // per call, which a line of megabytes cannot afford; nothing in this process reads or
  // writes these streams through C's functions, so they can buffer on their own.
  if (&in == &std::cin) std::ios_base::sync_with_stdio(false);

  err << "tamsel mcp: " << ctx.root.string() << " (" << access_word(ctx.access) << ")\n";
  err.flush();

  std::unique_ptr<SessionFile> session;
  if (const auto dir = app_config_dir_for_cli(user_env)) session = register_session(sessions_folder(*dir), ctx.root, clock);

  const ToolEnv env{ctx.root, clock};
  Result<void> served = serve_stdio(in, out, env, ctx.access, usage, session.get());
  session.reset();  // removes the session file, however serving ended

  if (!served) {
    err << "tamsel: " << served.error().message() << "\n";
    err.flush();
    return 1;
  }
  return 0;
}

}  // namespace tamsel::cli
