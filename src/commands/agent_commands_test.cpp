/*
 * Calls the agent commands by name with JSON text and compares the exact text of the replies. One
 * fixture leaves the application without a vault, the other lays one out and makes it current. The
 * log tests write the log file themselves from serialize_event lines, then query it through the
 * commands. Their expected replies come from the same serializer or are spelled out by hand.
 */
#include "commands/agent_commands.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "agents/agent_log.h"
#include "command_fixture.h"
#include "records/agent_records.h"
#include "user_folder/sessions.h"
#include "vault_store/history.h"
#include "vault_store/layout.h"

namespace tamsel::commands {
namespace {
namespace fs = std::filesystem;
using Answer = shell::HeadlessShell::Answer;

// Event times in the prepared log are distances from this value in milliseconds, so kNow - 121'000
// means 121 seconds ago.
constexpr std::int64_t kNow = 1'700'000'000'000;  // the fixture's clock

// Without a before the write names no earlier snapshot; the prepared log uses this for m.md, whose
// old text then comes back empty.
Event write_event(std::int64_t at, std::string agent, std::string rel, std::optional<std::int64_t> before = {}) {
  return Event{Event::Write{at, std::move(agent), std::move(rel), before}};
}
Event claim_event(std::int64_t at, std::string agent, std::string rel, std::string title) {
  return Event{Event::Claim{at, std::move(agent), std::move(rel), std::move(title)}};
}
// A log record is complete only with its newline. The tail test depends on this when it cuts a
// line short.
std::string line(const Event& e) { return serialize_event(e) + "\n"; }

void expect_ok_text(const Answer& a, std::string_view json) {
  EXPECT_EQ(a.kind, shell::AnswerKind::Ok) << a.json_text;
  EXPECT_EQ(a.json_text, json);
}

class AgentCommands : public test::CommandFixture {
 protected:
  // The assertion leaves SetUp at once if the layout can't be made, so the vault becomes current
  // only after its layout is in place.
  void SetUp() override {
    fs::create_directories(root());
    ASSERT_TRUE(vault_store::ensure_vault_layout(root()).has_value());
    app_.state<AppState>().set_current_vault(root());
  }
  fs::path root() const { return dir_.path() / "vault"; }
  fs::path log_file() const { return agent_log::agent_log_path(root()); }
  // Replaces the whole log instead of adding to it, so each call passes the full content wanted.
  void log(std::string_view text) const { test::write_file(log_file(), text); }
  void expect_ok(const Answer& a, std::string_view json) const {
    EXPECT_EQ(a.kind, shell::AnswerKind::Ok) << a.json_text;
    EXPECT_EQ(a.json_text, json);
  }
  // Checks only that the call succeeded and returns the raw JSON, which the caller compares with a
  // page built for the offset it expects.
  std::string tail(std::uint64_t offset) {
    const Answer a = call("agent_activity_tail", R"({"offset":)" + std::to_string(offset) + "}");
    EXPECT_EQ(a.kind, shell::AnswerKind::Ok) << a.json_text;
    return a.json_text;
  }
};

// The desktop application before the page has opened a vault.
using AgentCommandsWithoutVault = test::CommandFixture;

TEST_F(AgentCommandsWithoutVault, TheSixVaultCommandsAnswerNoVault) {
  // The arguments are all valid on purpose: a bad one would be refused before the vault is looked
  // up, and the no_vault answer would not be reached. agent_write_change goes without before,
  // which is optional.
  const std::pair<const char*, const char*> cases[] = {
      {"task_changes", R"({"agent":"a","rel":"t.md","title":"T","closedMs":0})"},
      {"agent_activity", R"({"limit":5})"},
      {"agent_activity_tail", R"({"offset":0})"},
      {"agent_writes_since", R"({"since":0})"},
      {"agent_write_change", R"({"rel":"n.md","at":0})"},
      {"recent_agent_write", R"({"rel":"n.md"})"},
  };
  for (const auto& [command, args] : cases) {
    const Answer a = call(command, args);
    EXPECT_EQ(a.kind, shell::AnswerKind::Error) << command;
    EXPECT_EQ(a.json_text, R"({"kind":"no_vault","message":"no vault is open"})") << command;
  }
}

// Adds the conditions for being listed one at a time: a registered session, a vaultPath with the
// same text as the session's vault, and a client name. The list stays empty until the last of them
// holds and is empty again when the name is taken away.
TEST_F(AgentCommandsWithoutVault, AgentsOnlineListsTheNamedLiveSessionsOfTheSettingsVault) {
  const fs::path vault = dir_.path() / "vault";
  // No vault is open and no session exists, yet the answer is an empty list and not an error.
  expect_ok_text(call("agents_online"), "[]");
  auto session = cli::register_session(cli::sessions_folder(app_folder()), vault, clock_);
  ASSERT_TRUE(session);
  cli::set_session_client(*session, "Claude Code");
  expect_ok_text(call("agents_online"), "[]");  // no vaultPath in the settings

  ASSERT_TRUE(settings_.set_vault_path(vault.string() + "/"));
  expect_ok_text(call("agents_online"), "[]");  // another text for the vault: another vault
  ASSERT_TRUE(settings_.set_vault_path(vault.string()));
  // The space in the client name comes back as a hyphen.
  expect_ok_text(call("agents_online"), R"(["Claude-Code"])");
  cli::set_session_client(*session, "");  // not introduced yet
  expect_ok_text(call("agents_online"), "[]");
}

// A refused argument answers with a bare JSON string, unlike the objects with kind and message
// that later errors give.
TEST_F(AgentCommands, ArgumentsAreRefusedAsText) {
  struct Case {
    const char* command;
    const char* args;
    const char* answer;
  };
  // Numbers are checked by type as well as by value: 3.0 is refused for limit although it is
  // whole, and -1 lies below the range of u64. In the last case the null before is accepted, so
  // the complaint is about the missing at.
  const Case cases[] = {
      {"agent_activity_tail", R"({"offset":-1})",
       R"("invalid args `offset` for command `agent_activity_tail`: invalid value: integer `-1`, expected u64")"},
      {"agent_activity", R"({"limit":3.0})",
       R"("invalid args `limit` for command `agent_activity`: invalid type: floating point `3.0`, expected usize")"},
      {"task_changes", R"({"agent":"a","rel":"t.md","title":"T","closedMs":1.5})",
       R"("invalid args `closedMs` for command `task_changes`: invalid type: floating point `1.5`, expected i64")"},
      {"agent_write_change", R"({"rel":"n.md","before":"x","at":0})",
       R"("invalid args `before` for command `agent_write_change`: invalid type: string \"x\", expected i64")"},
      {"agent_write_change", R"({"rel":"n.md","before":null})",
       R"("invalid args `at` for command `agent_write_change`: command agent_write_change missing required key at")"},
  };
  for (const Case& c : cases) {
    const Answer a = call(c.command, c.args);
    EXPECT_EQ(a.kind, shell::AnswerKind::Error) << c.args;
    EXPECT_EQ(a.json_text, c.answer);
  }
}

TEST_F(AgentCommands, AnswersOfAPreparedLog) {
  test::write_file(root() / "notes" / "n.md", "now");
  // The snapshot gets a clock of its own, 200 seconds behind the fixture's. Its time is the same
  // number the n.md writes carry as before, and that number leads the commands to the text "old".
  platform::FixedClock at_snapshot(kNow - 200'000);
  ASSERT_TRUE(history::write_snapshot(history::history_dir(root(), "n.md"), "old", true, at_snapshot));
  // Five events, oldest first. The last two writes lie 121 and 119 seconds back, on either side of
  // the age at which recent_agent_write stops naming the agent.
  log(line(Event{Event::Status{kNow - 300'000, "bot", "reading"}}) + line(claim_event(kNow - 250'000, "bot", "t.md", "Ship")) +
      line(write_event(kNow - 200'000, "bot", "n.md", kNow - 200'000)) +
      line(write_event(kNow - 121'000, "bot", "m.md")) + line(write_event(kNow - 119'000, "bot", "n.md", kNow - 200'000)));

  expect_ok(call("agent_activity", R"({"limit":0})"), "[]");
  // The feed runs newest first, so a limit of 2 gives the last two log lines in reverse order.
  const Answer two = call("agent_activity", R"({"limit":2})");
  EXPECT_EQ(two.json_text, "[" + serialize_event(write_event(kNow - 119'000, "bot", "n.md", kNow - 200'000)) + "," +
                               serialize_event(write_event(kNow - 121'000, "bot", "m.md")) + "]");
  EXPECT_EQ(nlohmann::json::parse(call("agent_activity", R"({"limit":99})").json_text).size(), 5u);

  // Only the later write of n.md, and nothing at exactly `since`.
  expect_ok(call("agent_writes_since", R"({"since":)" + std::to_string(kNow - 200'000) + "}"),
            R"([{"rel":"n.md","agent":"bot","at":)" + std::to_string(kNow - 119'000) +
                R"(},{"rel":"m.md","agent":"bot","at":)" + std::to_string(kNow - 121'000) + "}]");

  // The old text comes from the snapshot and the new one from the note as it stands, since no
  // later snapshot of n.md was made.
  expect_ok(call("agent_write_change",
                 R"({"rel":"n.md","before":)" + std::to_string(kNow - 200'000) + R"(,"at":)" +
                     std::to_string(kNow - 119'000) + "}"),
            R"(["old","now"])");
  // m.md has neither a snapshot nor a file, and both texts come back empty without an error.
  expect_ok(call("agent_write_change", R"({"rel":"m.md","at":)" + std::to_string(kNow - 121'000) + "}"),
            R"(["",""])");

  expect_ok(call("recent_agent_write", R"({"rel":"n.md"})"), R"("bot")");
  expect_ok(call("recent_agent_write", R"({"rel":"m.md"})"), "null");  // 121 s ago
  expect_ok(call("recent_agent_write", R"({"rel":"x.md"})"), "null");

  // The title is part of the match. The claim was made for "Ship", so "Other" finds no claim and
  // the answer is null, not an empty list.
  expect_ok(call("task_changes", R"({"agent":"bot","rel":"t.md","title":"Other","closedMs":0})"), "null");
  // The spaces around the agent's name don't stop the match. The close time is kNow - 370'000, the
  // claim is at kNow - 250'000 and the first write at kNow - 200'000, so the claim is found but
  // has no writes in its span.
  expect_ok(call("task_changes", R"({"agent":" bot ","rel":"t.md","title":"Ship","closedMs":)" +
                                     std::to_string(kNow - 250'000 - 120'000) + "}"),
            "[]");
  // n.md was written twice after the claim but gets one entry, from its text before the first
  // write to its text now.
  expect_ok(call("task_changes", R"({"agent":"bot","rel":"t.md","title":"Ship","closedMs":)" +
                                     std::to_string(kNow) + "}"),
            R"([{"rel":"n.md","before":"old","after":"now"},{"rel":"m.md","before":"","after":""}])");
  // A close time at the end of the clock's range: the span's end saturates.
  expect_ok(call("task_changes", R"({"agent":"bot","rel":"t.md","title":"Ship","closedMs":)" +
                                     std::to_string(std::numeric_limits<std::int64_t>::max()) + "}"),
            R"([{"rel":"n.md","before":"old","after":"now"},{"rel":"m.md","before":"","after":""}])");
}

// Offsets count bytes of the log. Each reply carries the offset to send next, so successive calls
// neither skip a finished line nor return it twice.
TEST_F(AgentCommands, TailPagesThroughTheLogAndStartsAgainAfterACut) {
  const std::string a = line(Event{Event::Status{1, "bot", "one"}});
  const std::string b = line(Event{Event::Status{2, "bot", "two"}});
  const std::string c = line(Event{Event::Status{3, "bot", "three"}});
  // Builds the expected reply. A log line is already the JSON of its event, so cutting its newline
  // and joining with commas gives the events array.
  const auto page = [](const std::vector<std::string>& lines, std::size_t offset) {
    std::string events;
    for (const std::string& l : lines) events += (events.empty() ? "" : ",") + l.substr(0, l.size() - 1);
    return R"({"events":[)" + events + R"(],"offset":)" + std::to_string(offset) + "}";
  };
  expect_ok(call("agent_activity_tail", R"({"offset":0})"), R"({"events":[],"offset":0})");

  log(a + b + c.substr(0, 10));  // the last line is being written
  // The ten bytes of the third line have no newline yet, so they are neither returned nor counted.
  // The offset stops after the second line, and a later call can read the third one whole.
  EXPECT_EQ(tail(0), page({a, b}, a.size() + b.size()));
  EXPECT_EQ(tail(a.size() + b.size()), page({}, a.size() + b.size()));
  log(a + b + c);
  EXPECT_EQ(tail(a.size() + b.size()), page({c}, a.size() + b.size() + c.size()));
  const std::size_t end = a.size() + b.size() + c.size();
  EXPECT_EQ(tail(end + 50), page({a, b, c}, end));  // past the end: from the start

  // Cut to its newer half and grown again past the old offset, which now falls inside a
  // line: the feed starts again at 0, never mid-line.
  const std::string d = line(Event{Event::Status{4, "bot", "a longer status line than the others"}});
  log(c + d + d);
  // These two checks guard the test's own data. The new log must reach beyond the old offset, or
  // the restart would only repeat the past-the-end case above, and the byte before the offset must
  // not be a newline, or the offset would be a proper line start.
  ASSERT_GT(c.size() + 2 * d.size(), end);
  ASSERT_NE((c + d + d)[end - 1], '\n');
  EXPECT_EQ(tail(end), page({c, d, d}, c.size() + 2 * d.size()));

  // A damaged line costs only itself.
  log(a + "{not an event\n" + b);
  // The damaged line is 14 bytes with its newline. It yields no event but still counts towards the
  // offset, so the next call doesn't meet it again.
  EXPECT_EQ(tail(0), page({a, b}, a.size() + 14 + b.size()));
}

}  // namespace
}  // namespace tamsel::commands
