/*
 * Exercises the request handler, the tool-call path and the standard-input loop against a real
 * vault laid out in a temporary folder, comparing answers with exact JSON text where the envelope
 * matters. The fixture's helpers stack up: `call` builds a `tools/call` message for `ask`, which
 * hands it to the handler over a new connection, while `serve` feeds raw text through the whole
 * loop. Effects that do not show in an answer are read back from disk: notes, agent log, usage
 * counts and session files. Vault, log and counter live for one test, so expected events and
 * counts add up over its earlier calls and the order of calls matters.
 */
#include "mcp/mcp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "agents/agent_log.h"
#include "tools/tools.h"
#include "records/json_codec.h"
#include "records/json_text.h"
#include "test_util.h"
#include "vault_store/rev.h"

namespace tamsel::cli {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Binary mode keeps line ends as they are on disk. A file that does not open reads as an empty
// string, so a missing note shows up as a failed comparison and not as an exception.
std::string read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Both results are dereferenced without a check, so the text must be valid JSON. Malformed input
// goes through `serve` instead, which takes raw text.
json parse(std::string_view text) { return *tamsel::json::Codec<json>::read(*tamsel::json::parse_text(text)); }

// Uses the writer that `serve_stdio` prints its answers with, so an expected string here is also
// what a client would read on its line.
std::string compact(const json& v) { return tamsel::json::value_to_compact(v); }

// A laid-out vault, a per-user folder of its own (for the usage counter and the session
// files), a clock the test sets, and a connection over them.
class McpTest : public ::testing::Test {
 protected:
  // Runs after the members are initialised, so `root` is already set. The per-user folder is not
  // made here, which is why `usage_counts` has to cope with its absence.
  McpTest() {
    fs::create_directories(root / "notes");
    fs::create_directories(root / ".tamsel");
  }

  void note(const std::string& rel, std::string_view text) { test::write_file(root / "notes" / rel, text); }
  std::string read_note(const std::string& rel) const { return read_whole(root / "notes" / rel); }

  // The connection is a temporary holding references and a view. That is enough because the
  // handler keeps nothing once it has returned. The default client "" is the state before any
  // `initialize`.
  std::optional<json> ask(const json& message, CliAccess access = CliAccess::Full, std::string_view client = "") {
    return handle_mcp_request(McpConnection{env, access, client, usage}, message);
  }
  // The answer to a request as compact text ("<none>" for no answer).
  std::string ask_text(std::string_view message, CliAccess access = CliAccess::Full) {
    auto answer = ask(parse(message), access);
    return answer ? compact(*answer) : "<none>";
  }
  // The message carries an id, so there is an answer to dereference. `result` is copied out before
  // the temporary answer is destroyed.
  json call(std::string_view tool, const json& args, CliAccess access = CliAccess::Full, std::string_view client = "") {
    json params = {{"name", tool}};
    // A discarded value means "leave `arguments` out", which differs from null: null is sent as a
    // member and reaches the handler as given.
    if (!args.is_discarded()) params["arguments"] = args;
    return (*ask(json{{"id", 1}, {"method", "tools/call"}, {"params", params}}, access, client))["result"];
  }

  // Every count this process has made today, once written out.
  json usage_counts() {
    // The files are what gets read below, so the counts still held by the counter have to be
    // written out first.
    usage.flush();
    const fs::path folder = appdata / "app.tamsel" / "usage";
    // Iterating over a folder that does not exist would throw; before anything is counted the
    // answer is simply no counts.
    if (!fs::exists(folder)) return json::object();
    json out = json::object();
    // `update` replaces a key that an earlier file already gave; it does not add the two counts
    // together.
    for (const auto& entry : fs::directory_iterator(folder)) out.update(parse(read_whole(entry.path())));
    return out;
  }
  // Kinds in the order of the log, so a test can check both which events were written and their
  // sequence.
  std::vector<std::string> log_kinds() const {
    std::vector<std::string> out;
    for (const Event& e : agent_log::read_agent_log(root)) out.emplace_back(e.kind());
    return out;
  }

  // The stdio loop over `input`; gives what it wrote.
  std::string serve(const std::string& input, std::size_t limit = kMaxMcpLineBytes, SessionFile* session = nullptr) {
    std::istringstream in(input);
    std::ostringstream out;
    // The outcome is kept in `served` for the test to look at and is overwritten by the next call.
    // The client name is local to `serve_stdio`, so each call starts again without one.
    served = serve_stdio(in, out, env, CliAccess::Full, usage, session, limit);
    return out.str();
  }

  // The order of these members matters: each is initialised from those above it, and they are
  // destroyed in reverse, so the counter and the environment go before the folder they point into
  // is cleaned up.
  test::TempDir dir;
  fs::path root = dir.path() / "V";
  fs::path appdata = dir.path() / "appdata";
  // Time stands still, so whole events can be compared with ones built from `clock.now_ms()`.
  platform::FixedClock clock{1'760'000'000'000};
  // Only APPDATA is set, which sends the per-user files into the temporary folder. The variable is
  // looked up through `this` at each call, so `appdata` must outlive every use.
  platform::Env user_env = [this](const char* name) -> std::optional<std::string> {
    if (std::string_view(name) == "APPDATA") return appdata.string();
    return std::nullopt;
  };
  usage::UsageCounter usage{user_env, clock};
  // The callback starts no program and reports 0, so a tool that launches a helper sees success
  // without any effect on the machine.
  ToolEnv env{root, clock, [](const std::string&, const std::vector<std::string>&) -> Result<int> { return 0; }};
  Result<void> served;
};

// --- Envelopes and methods ------------------------------------------------------------------------

TEST_F(McpTest, AnswersPingAndUnknownMethodsWithExactEnvelopes) {
  // A present `"id":null` makes a request, since the handler checks only that the member exists. A
  // missing or non-string method matches no name and ends as "method not found", as does "PING",
  // because names are compared exactly. With an id, even a `notifications/` name is answered.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"jsonrpc":"2.0","id":null,"method":"ping"})", R"({"id":null,"jsonrpc":"2.0","result":{}})"},
      {R"({"id":3,"method":"ping","params":[1,2]})", R"({"id":3,"jsonrpc":"2.0","result":{}})"},
      {R"({"id":7,"method":"foo"})", R"({"error":{"code":-32601,"message":"method not found"},"id":7,"jsonrpc":"2.0"})"},
      {R"({"id":8})", R"({"error":{"code":-32601,"message":"method not found"},"id":8,"jsonrpc":"2.0"})"},
      {R"({"id":9,"method":5})", R"({"error":{"code":-32601,"message":"method not found"},"id":9,"jsonrpc":"2.0"})"},
      {R"({"id":10,"method":"PING"})",
       R"({"error":{"code":-32601,"message":"method not found"},"id":10,"jsonrpc":"2.0"})"},
      {R"({"id":11,"method":"notifications/initialized"})",
       R"({"error":{"code":-32601,"message":"method not found"},"id":11,"jsonrpc":"2.0"})"},
  };
  for (const auto& [message, expected] : cases) EXPECT_EQ(ask_text(message), expected) << message;
}

TEST_F(McpTest, EchoesIdsOfEveryJsonType) {
  // The two long numbers are the largest unsigned and the smallest signed 64-bit integers; passing
  // through a double would change their digits.
  for (std::string id : {"null", "0", "-5", "18446744073709551615", "-9223372036854775808", "1.5", "\"abc\"", "\"\"",
                         "true", "false", "[1,\"x\"]", "{\"a\":{\"b\":1}}"}) {
    // The same text is put into the question and the expected answer, so each id must already be
    // in compact form.
    EXPECT_EQ(ask_text(R"({"id":)" + id + R"(,"method":"ping"})"), R"({"id":)" + id + R"(,"jsonrpc":"2.0","result":{}})");
  }
}

TEST_F(McpTest, NotificationsAndNonObjectsGetNoAnswerAndRunNothing) {
  // The first case is an array, which the handler ignores as a whole; its elements are answered
  // only when passed one by one, as `handle_mcp_batch` does.
  for (std::string message : {R"([{"id":1,"method":"ping"}])", R"("ping")", "5", "null", R"({"method":"ping"})",
                              R"({"jsonrpc":"2.0","method":"notifications/initialized"})"}) {
    EXPECT_EQ(ask_text(message), "<none>") << message;
  }
  // A call that ran would leave three traces: the note, an event in the log and a usage count. The
  // checks below rule out each of them.
  EXPECT_EQ(ask_text(R"({"method":"tools/call","params":{"name":"create_note","arguments":{"title":"Quiet"}}})"),
            "<none>");
  EXPECT_FALSE(fs::exists(root / "notes" / "Quiet.md"));
  EXPECT_TRUE(log_kinds().empty());
  EXPECT_EQ(usage_counts(), json::object());
}

TEST_F(McpTest, BatchKeepsTheAnswersInOrderAndDropsNotifications) {
  const McpConnection conn{env, CliAccess::Full, "", usage};
  EXPECT_TRUE(handle_mcp_batch(conn, {}).empty());
  EXPECT_TRUE(handle_mcp_batch(conn, {parse(R"({"method":"ping"})")}).empty());
  // The middle message has no id and leaves no gap, so "b" moves up to index 1. Its unknown method
  // still yields an answer, an error one.
  const auto answers = handle_mcp_batch(
      conn, {parse(R"({"id":"a","method":"ping"})"), parse(R"({"method":"ping"})"), parse(R"({"id":"b","method":"x"})")});
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0]["id"], "a");
  EXPECT_EQ(answers[1]["id"], "b");
  EXPECT_EQ(answers[1]["error"]["code"], -32601);
}

TEST_F(McpTest, InitializeEchoesAStringProtocolVersionAndDescribesTheConnection) {
  // Any string is echoed, even an empty one; every other type falls back to the default. In the
  // last case `params` is itself a string, so it has no member to look up.
  const std::vector<std::pair<std::string, std::string>> versions = {
      {R"({"protocolVersion":"2099-01-01"})", "2099-01-01"},
      {R"({"protocolVersion":""})", ""},
      {R"({"protocolVersion":5})", "2025-06-18"},
      {R"({"protocolVersion":null})", "2025-06-18"},
      {R"({})", "2025-06-18"},
      {R"("2099-01-01")", "2025-06-18"},
  };
  for (const auto& [params, expected] : versions) {
    auto answer = ask(parse(R"({"id":1,"method":"initialize","params":)" + params + "}"));
    EXPECT_EQ((*answer)["result"]["protocolVersion"], expected) << params;
  }
  auto bare = ask(parse(R"({"id":1,"method":"initialize"})"), CliAccess::ReadWrite);
  // The instructions are inserted unescaped, which works only as long as they contain no quote,
  // backslash or line break. The expected members stand in name order at every level, as the JSON
  // objects print them.
  EXPECT_EQ(compact(*bare),
            R"({"id":1,"jsonrpc":"2.0","result":{"capabilities":{"tools":{}},"instructions":")" +
                mcp_instructions(CliAccess::ReadWrite) +
                R"(","protocolVersion":"2025-06-18","serverInfo":{"name":"tamsel","version":"0.17.0"}}})");
  // The first 78 characters end just after "files;", far enough to take in the access word.
  EXPECT_EQ(mcp_instructions(CliAccess::ReadWrite).substr(0, 78),
            "Tamsel notes vault. This connection is read & write. Notes are Markdown files;");
  EXPECT_NE(mcp_instructions(CliAccess::Off).find("This connection is off."), std::string::npos);
  EXPECT_NE(mcp_instructions(CliAccess::Full).find("This connection is full access."), std::string::npos);
  EXPECT_TRUE(mcp_instructions(CliAccess::Full).ends_with("(open_in_app shows one in Tamsel)."));
}

// --- tools/list -------------------------------------------------------------------------------------

TEST_F(McpTest, ListsTheToolsEachAccessLevelAllowsWithTheirHints) {
  const std::vector<ToolDef> catalogue = tool_catalogue();
  for (CliAccess access : {CliAccess::Off, CliAccess::ReadOnly, CliAccess::ReadWrite, CliAccess::Full}) {
    auto answer = ask(parse(R"({"id":2,"method":"tools/list","params":{"cursor":"x"}})"), access);
    const json& tools = (*answer)["result"]["tools"];
    ASSERT_TRUE(tools.is_array());
    std::size_t i = 0;
    for (const ToolDef& def : catalogue) {
      // Mirrors the rule in `list_tool_descriptors`: Off lists nothing, whatever the levels
      // compare to.
      if (access == CliAccess::Off || def.level > access) continue;
      // Stops the test before an index past the end, which on a const JSON array is undefined
      // behaviour.
      ASSERT_LT(i, tools.size());
      // The index moves only for tools that should be listed, so a tool out of catalogue order
      // fails here as well as a missing one.
      const json& t = tools[i++];
      EXPECT_EQ(t["name"], def.name);
      EXPECT_EQ(t["description"], def.description);
      EXPECT_EQ(t["inputSchema"], def.inputSchema);
      EXPECT_EQ(t["annotations"]["readOnlyHint"], def.level == CliAccess::ReadOnly) << def.name;
      EXPECT_EQ(t["annotations"]["destructiveHint"], def.level == CliAccess::Full) << def.name;
      // Exactly the four members checked above; an extra one would reach every agent unnoticed
      // otherwise.
      EXPECT_EQ(t.size(), 4u);
    }
    // Catches tools listed after the last expected one, which the loop would not visit.
    EXPECT_EQ(tools.size(), i);
  }
  // A fixed count, to be changed on purpose whenever the catalogue gains or loses a tool.
  EXPECT_EQ(list_tool_descriptors(CliAccess::Full).size(), 30u);
  EXPECT_TRUE(list_tool_descriptors(CliAccess::Off).empty());
  EXPECT_EQ(compact(list_tool_descriptors(CliAccess::Full)[0]).substr(0, 60),
            R"({"annotations":{"destructiveHint":false,"readOnlyHint":true})");
}

// --- tools/call -------------------------------------------------------------------------------------

TEST_F(McpTest, ToolResultsArePrettyTextAndFailuresAreErrorResults) {
  note("Plan.md", "# Plan\n");
  const json ok = call("read_note", {{"path", "Plan.md"}});
  // The same tool run without the handler gives the value whose pretty text the answer must carry.
  auto direct = call_tool(env, CliAccess::Full, "read_note", {{"path", "Plan.md"}});
  // Of the three opening braces after "content", the first makes the array, the second its single
  // object and the third that object's first member.
  EXPECT_EQ(ok, (json{{"content", {{{"text", tamsel::json::value_to_pretty(*direct)}, {"type", "text"}}}},
                      {"isError", false}}));
  // The tool's text is pretty-printed and has line breaks, but they are escaped inside the JSON
  // string, so the answer still fits on one line.
  EXPECT_EQ(compact(ok).substr(0, 24), R"({"content":[{"text":"{\n)");

  // Each failure comes from a different stage: the tool itself, the lookup of the name, the
  // arguments, and the access level. All of them come back as ordinary results with the error's
  // message as text.
  const std::vector<std::tuple<std::string, json, CliAccess, std::string>> failures = {
      {"read_note", {{"path", "Missing.md"}}, CliAccess::Full, "not found: Missing.md"},
      {"nope", json::object(), CliAccess::Full, "invalid input: unknown tool: nope"},
      {"read_note", json::object(), CliAccess::Full, "invalid input: path is required"},
      {"delete_note", {{"path", "Plan.md"}}, CliAccess::ReadWrite,
       "invalid input: delete_note needs full access, but this vault allows read & write — change it in Tamsel "
       "Settings"},
  };
  for (const auto& [tool, args, access, text] : failures) {
    EXPECT_EQ(call(tool, args, access),
              (json{{"content", {{{"text", text}, {"type", "text"}}}}, {"isError", true}}))
        << tool;
  }
  // The refused `delete_note` must not have touched the note.
  EXPECT_TRUE(fs::exists(root / "notes" / "Plan.md"));
}

TEST_F(McpTest, ToolCallParamsDefaultToEmptyNameAndEmptyArguments) {
  // No arguments: the tool gets an empty object, which vault_info needs nothing more than.
  EXPECT_EQ(call("vault_info", json(json::value_t::discarded))["isError"], false);
  // A present null is passed on as it is.
  EXPECT_EQ(call("read_note", nullptr)["content"][0]["text"], "invalid input: path is required");
  // None of these gives a usable name: it is missing, of the wrong type, or `params` is no object.
  // Each ends in a lookup of the empty name, so the message stops right after the colon and space.
  for (std::string params : {R"({"arguments":{}})", R"({"name":5})", "null", "[]"}) {
    auto answer = ask(parse(R"({"id":1,"method":"tools/call","params":)" + params + "}"));
    EXPECT_EQ((*answer)["result"]["isError"], true) << params;
    EXPECT_EQ((*answer)["result"]["content"][0]["text"], "invalid input: unknown tool: ") << params;
  }
}

TEST_F(McpTest, CountsCatalogueToolCallsWithTheClientBeforeTheAccessCheck) {
  note("Plan.md", "x");
  // A name the catalogue does not have counts neither the tool nor the client, so agents cannot
  // create counters by inventing names.
  call("nope", json::object(), CliAccess::Full, "Claude Code");
  EXPECT_EQ(usage_counts(), json::object());
  // Refused because access is off, yet counted, as the counting comes before the tool runs.
  EXPECT_EQ(call("read_note", {{"path", "Plan.md"}}, CliAccess::Off, "Claude Code")["isError"], true);
  call("read_note", {{"path", "Plan.md"}}, CliAccess::Full, "");
  call("list_tasks", json::object(), CliAccess::Full, "unknown");
  // The refused and the successful read make two for `read_note`. The empty client and "unknown"
  // share one counter, which makes two for `client:unknown`.
  EXPECT_EQ(usage_counts(),
            (json{{"client:claude-code", 1}, {"client:unknown", 2}, {"tool:list_tasks", 1}, {"tool:read_note", 2}}));
}

TEST_F(McpTest, ClaimIssueIsMadeInTheConnectionsName) {
  test::write_file(root / "notes" / "P" / ".tamsel-project", "");
  const std::string task = "Ship it";
  // Writes the note afresh for every claim, so that each starts from an unclaimed task, and
  // returns the text the claim left behind.
  const auto claim = [&](std::string_view client, json args) {
    note("P/Tasks.md", "# Tasks\n- [ ] Ship it\n");
    const json result = call("claim_issue", args, CliAccess::Full, client);
    EXPECT_EQ(result["isError"], false) << result;
    return read_note("P/Tasks.md");
  };
  const json args = {{"path", "P/Tasks.md"}, {"line", 1}, {"text", task}, {"agent", "Sent"}};
  // A connection with a real name overrides "Sent"; the unknown and the empty client below have no
  // name to put in its place, so the argument stands.
  EXPECT_NE(claim("My Agent", args).find("+My-Agent"), std::string::npos);
  EXPECT_NE(claim("unknown", args).find("+Sent"), std::string::npos);
  EXPECT_NE(claim("", args).find("+Sent"), std::string::npos);
  // Null arguments become an object holding only the agent, which the tool then refuses.
  EXPECT_EQ(call("claim_issue", nullptr, CliAccess::Full, "My Agent")["content"][0]["text"],
            "invalid input: path is required");
  // The claim event carries the connection's agent.
  const std::vector<Event> events = agent_log::read_agent_log(root);
  ASSERT_FALSE(events.empty());
  // `std::get` throws when the event is of another kind, so this also pins the claim to second
  // place in the log.
  EXPECT_EQ(std::get<Event::Claim>(events[1].data).agent, "My-Agent");
}

// --- The agent log ----------------------------------------------------------------------------------

TEST_F(McpTest, LogsCallsButLeavesWritesToTheToolsOwnEvents) {
  note("Plan.md", "old\n");
  // Must be taken from the very text the note holds. After the first update the note reads
  // "new\n", so using the same rev again is what provokes the conflict.
  const std::string rev = vault_store::note_rev("old\n");

  // A successful read-and-write tool: only the write of the note.
  EXPECT_EQ(call("update_note", {{"path", "Plan.md"}, {"content", "new\n"}, {"expectedRev", rev}}, CliAccess::Full,
                 "Bot")["isError"],
            false);
  EXPECT_EQ(log_kinds(), (std::vector<std::string>{"write"}));
  // Refused with a conflict: a failed call with the path.
  const json conflict = call("update_note", {{"path", "Plan.md"}, {"content", "x"}, {"expectedRev", rev}},
                             CliAccess::Full, "Bot");
  EXPECT_EQ(conflict["isError"], true);
  EXPECT_TRUE(conflict["content"][0]["text"].get<std::string>().starts_with("conflict: Plan.md changed since"));
  // A successful read, a status line, and a tool the catalogue does not know.
  call("read_note", {{"path", "Plan.md"}}, CliAccess::Full, "Bot");
  call("set_status", {{"text", "Reading"}}, CliAccess::Full, "Bot");
  // An unknown tool is logged too. Its path is a number, so the event has none, and the empty
  // client is logged as "agent".
  call("nope", {{"path", 3}}, CliAccess::Full, "");

  const std::vector<Event> events = agent_log::read_agent_log(root);
  // Five calls after the set-up, one event each: the successful update shows as its write, the
  // refused one as a call, and `set_status` as its own status event.
  EXPECT_EQ(log_kinds(), (std::vector<std::string>{"write", "call", "call", "status", "call"}));
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(std::get<Event::Call>(events[1].data),
            (Event::Call{clock.now_ms(), "Bot", "update_note", std::string("Plan.md"), false}));
  EXPECT_EQ(std::get<Event::Call>(events[2].data),
            (Event::Call{clock.now_ms(), "Bot", "read_note", std::string("Plan.md"), true}));
  EXPECT_EQ(std::get<Event::Call>(events[4].data), (Event::Call{clock.now_ms(), "agent", "nope", std::nullopt, false}));
}

TEST_F(McpTest, RunAgentToolCallActsForTheNormalisedClient) {
  test::write_file(root / "notes" / "P" / ".tamsel-project", "");
  note("P/Tasks.md", "- [ ] One\n");
  // A read-write tool that succeeds logs no call; complete_task has no event of its own.
  ASSERT_TRUE(run_agent_tool_call(env, CliAccess::Full, "  Two Words ", "complete_task",
                                  {{"path", "P/Tasks.md"}, {"line", 0}, {"text", "One"}}, true));
  // The caller passed `read_write` as true and the tool succeeded, so no call is logged.
  EXPECT_TRUE(log_kinds().empty());
  ASSERT_TRUE(run_agent_tool_call(env, CliAccess::Full, "  Two Words ", "list_tasks", json::object(), false));
  ASSERT_TRUE(run_agent_tool_call(env, CliAccess::Full, "???", "list_tasks", json::object(), false));
  const std::vector<Event> events = agent_log::read_agent_log(root);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].agent(), "Two-Words");
  EXPECT_EQ(events[1].agent(), "agent");
}

// --- Standard input and output ------------------------------------------------------------------------

TEST_F(McpTest, StdioAnswersEachMessageLineAndSkipsBlankLines) {
  const std::string parse_error = R"({"error":{"code":-32700,"message":"parse error"},"id":null,"jsonrpc":"2.0"})";
  // Eleven lines give five answers. Blank lines, the array and the notification stay silent: the
  // array is valid JSON but no message. Two objects on one line do not read as one value and give
  // a single parse error.
  const std::string input =
      "\n"
      "   \n"
      "\r\n"
      "\t \xE2\x80\x83\n"  // an em space is white space too
      "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\r\n"
      "not json\n"
      "{\"id\":2,\"method\":\"ping\"} {\"id\":3,\"method\":\"ping\"}\n"
      "[{\"id\":4,\"method\":\"ping\"}]\n"
      "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}\n"
      "  {\"id\":\"\xC3\xA9\",\"method\":\"x\"}  \n"
      "{\"id\":5,\"method\":\"ping\"}";  // the last line has no line feed
  // Parse errors carry a null id, since no id could be read from the line.
  EXPECT_EQ(serve(input), "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}\n" + parse_error + "\n" + parse_error +
                              "\n"
                              "{\"error\":{\"code\":-32601,\"message\":\"method not found\"},\"id\":\"\xC3\xA9\","
                              "\"jsonrpc\":\"2.0\"}\n"
                              "{\"id\":5,\"jsonrpc\":\"2.0\",\"result\":{}}\n");
  EXPECT_TRUE(served.has_value());
  // Input that ends at once is a normal end, not an error.
  EXPECT_EQ(serve(""), "");
  EXPECT_TRUE(served.has_value());
}

TEST_F(McpTest, StdioRefusesALineOverTheLimitAndAnswersTheNextOne) {
  const std::string parse_error = R"({"error":{"code":-32700,"message":"parse error"},"id":null,"jsonrpc":"2.0"})";
  const std::string ping = R"({"id":1,"method":"ping"})";
  const std::string pong = R"({"id":1,"jsonrpc":"2.0","result":{}})";
  // With a small limit: a line of exactly the limit is read, one byte more is refused, and
  // so is a long last line without a line feed; lines far over the limit cross many pieces.
  const std::string padded = ping + std::string(40 - ping.size(), ' ');
  // The ping is 24 bytes, padded to 40. The second line has one space more and is refused. The
  // 300,000 braces take 19 pieces of up to 16,383 characters but get one answer, and the ping
  // after them shows that the line was consumed to its end.
  EXPECT_EQ(serve(padded + "\n" + padded + " \n" + ping + "\n" + std::string(300'000, '{') + "\n" + ping + "\n" +
                      std::string(41, 'x'),
                  40),
            pong + "\n" + parse_error + "\n" + pong + "\n" + parse_error + "\n" + pong + "\n" + parse_error + "\n");
  EXPECT_TRUE(served.has_value());

  // The real limit, with a line that is one byte longer than it.
  EXPECT_EQ(serve(std::string(kMaxMcpLineBytes + 1, 'x') + "\n" + ping + "\n"), parse_error + "\n" + pong + "\n");
}

TEST_F(McpTest, ReadLineTrimmedCutsTheLineEndAndKeepsItsBufferWithinTheLimit) {
  std::istringstream in("a\r\r\nb\n\nc\r");
  std::vector<std::string> lines;
  // A read error makes the result false and ends the loop; the end of input is a successful result
  // holding nothing, hence the separate check inside.
  while (auto line = read_line_trimmed(in)) {
    ASSERT_TRUE(line.has_value());
    if (!*line) break;
    lines.push_back((*line)->text);
  }
  // Only one "\r" is cut from each line, so "a\r\r" keeps the first. The last line loses its "\r"
  // even though no line feed follows.
  EXPECT_EQ(lines, (std::vector<std::string>{"a\r", "b", "", "c"}));

  // A line just under the limit does not make the buffer grow past the limit.
  const std::size_t limit = 5 * 16 * 1024 + 7;
  // The limit is 81,927 bytes, below the 1 MiB first step, so the first full piece reserves the
  // limit itself and later pieces fit without growing. The sizes are the limit, one byte less, and
  // one 16 KiB piece less.
  for (std::size_t size : {limit, limit - 1, limit - 16 * 1024}) {
    std::istringstream big(std::string(size, 'a') + "\n");
    auto line = read_line_trimmed(big, limit);
    ASSERT_TRUE(line && *line);
    EXPECT_EQ((*line)->text.size(), size);
    EXPECT_LE((*line)->text.capacity(), limit);
  }
}

TEST_F(McpTest, StdioTakesTheClientNameFromEveryInitialize) {
  auto session = register_session(appdata / "app.tamsel" / "mcp-sessions", root, clock);
  ASSERT_TRUE(session);
  note("Plan.md", "x");
  const std::string read = R"({"id":9,"method":"tools/call","params":{"name":"read_note","arguments":{"path":"Plan.md"}}})";
  // Without clientInfo the name is "unknown"; an initialize without id still sets it.
  serve(R"({"id":1,"method":"initialize","params":{}})" "\n" + read + "\n", kMaxMcpLineBytes, session.get());
  // The name goes into the session object and its file alike, so both are checked.
  EXPECT_EQ(session->session().client, "unknown");
  EXPECT_NE(read_whole(session->path()).find(R"("client":"unknown")"), std::string::npos);
  // The `initialize` has no id and so no answer, which leaves a single line in `out`. That is why
  // the text can be parsed whole once its line feed is removed.
  const std::string out =
      serve(R"({"method":"initialize","params":{"clientInfo":{"name":"Zed Agent"}}})" "\n" + read + "\n",
            kMaxMcpLineBytes, session.get());
  EXPECT_EQ(session->session().client, "Zed Agent");
  EXPECT_EQ(parse(out.substr(0, out.size() - 1))["result"]["isError"], false);
  // Counts from both runs, as the counter belongs to the fixture. The session keeps the name as
  // sent, "Zed Agent", while the counter uses the slug "zed-agent" and the log "Zed-Agent".
  EXPECT_EQ(usage_counts(), (json{{"client:unknown", 1}, {"client:zed-agent", 1}, {"tool:read_note", 2}}));
  const std::vector<Event> events = agent_log::read_agent_log(root);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].agent(), "unknown");
  EXPECT_EQ(events[1].agent(), "Zed-Agent");
}

TEST_F(McpTest, StdioEndsWithAnErrorOnInvalidUtf8OrAFailingOutput) {
  // The byte 0xFF never occurs in UTF-8. Reading fails on the second line and ends the loop, so
  // the third message is not reached.
  serve("{\"id\":1,\"method\":\"ping\"}\n\"\xFF\"\n{\"id\":2,\"method\":\"ping\"}\n");
  ASSERT_FALSE(served.has_value());
  EXPECT_EQ(served.error().message(), "io error: stream did not contain valid UTF-8");

  std::istringstream in("{\"id\":1,\"method\":\"ping\"}\n");
  // A stream without a buffer is bad from the start, so the first write fails and the loop returns
  // an error instead of reading on.
  std::ostream broken(nullptr);
  EXPECT_FALSE(serve_stdio(in, broken, env, CliAccess::Full, usage, nullptr).has_value());
}

TEST_F(McpTest, RunMcpStdioWritesItsStartLineRegistersAndCleansUp) {
  const fs::path sessions = appdata / "app.tamsel" / "mcp-sessions";
  std::istringstream in("{\"id\":1,\"method\":\"ping\"}\n");
  std::ostringstream out, err;
  EXPECT_EQ(run_mcp_stdio(VaultContext{root, CliAccess::ReadWrite}, in, out, err, clock, user_env, usage), 0);
  EXPECT_EQ(out.str(), "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}\n");
  EXPECT_EQ(err.str(), "tamsel mcp: " + root.string() + " (read & write)\n");
  // The folder exists because the session was registered, and it is empty because the session file
  // was removed again; both checks are needed to show the two steps.
  ASSERT_TRUE(fs::is_directory(sessions));
  EXPECT_TRUE(fs::is_empty(sessions));

  // 0xC3 opens a two-byte sequence that the end of the line cuts short, so serving fails before
  // any answer is written.
  std::istringstream bad("\xC3\n");
  std::ostringstream out2, err2;
  EXPECT_EQ(run_mcp_stdio(VaultContext{root, CliAccess::Off}, bad, out2, err2, clock, user_env, usage), 1);
  EXPECT_EQ(out2.str(), "");
  EXPECT_EQ(err2.str(), "tamsel mcp: " + root.string() +
                            " (off)\ntamsel: io error: stream did not contain valid UTF-8\n");
  // The session file is removed after a failed run as well.
  EXPECT_TRUE(fs::is_empty(sessions));

  // No per-user folder: serving goes on without a session.
  std::istringstream in3("{\"id\":1,\"method\":\"ping\"}");
  std::ostringstream out3, err3;
  // With no variable set there is no per-user folder, so the loop gets a null session and must
  // still answer and exit with 0.
  const platform::Env empty_env = [](const char*) -> std::optional<std::string> { return std::nullopt; };
  EXPECT_EQ(run_mcp_stdio(VaultContext{root, CliAccess::Full}, in3, out3, err3, clock, empty_env, usage), 0);
  EXPECT_EQ(out3.str(), "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}\n");
}

}  // namespace
}  // namespace tamsel::cli
