/*
 * Checks the exact JSON text of the agent activity answers against a small vault built on disk for
 * each test. The fixture writes one note and two snapshots of it, and a test then writes an agent
 * log whose event times are chosen to fall around those snapshots. The functions under test read
 * these files back, so the expected strings depend on how event times, snapshot times and the
 * note's present text line up. The refusal tests plant readable text where a bad rel would lead,
 * so a missing check would show up in the answer.
 */
#include "agents/agent_activity.h"

#include <gtest/gtest.h>

#include "agents/agent_log.h"
#include "vault_store/history.h"
#include "test_util.h"

namespace tamsel::agent_activity {
namespace {
namespace fs = std::filesystem;

// Leaving out `before` records a write that replaced an empty text, which is how a newly created
// note appears in the log.
Event write_event(std::int64_t at, std::string agent, std::string rel, std::optional<std::int64_t> before = {}) {
  return Event{Event::Write{at, std::move(agent), std::move(rel), before}};
}
Event claim_event(std::int64_t at, std::string agent, std::string rel, std::string title) {
  return Event{Event::Claim{at, std::move(agent), std::move(rel), std::move(title)}};
}

// A vault whose note n.md now reads "v2", with history snapshots 100 "v0" and 300 "v1".
class AgentActivityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::write_file(root() / "notes" / "n.md", "v2");
    for (const auto& [at, text] : std::vector<std::pair<std::int64_t, std::string>>{{100, "v0"}, {300, "v1"}}) {
      // The fixed clock gives the snapshot its timestamp, the number that the `before` of a write
      // event refers to.
      platform::FixedClock clock(at);
      ASSERT_TRUE(history::write_snapshot(history::history_dir(root(), "n.md"), text, true, clock));
    }
  }
  const fs::path& root() const { return dir_.path(); }
  // Writes the whole log in one go, so a test lists all its events in a single call. Each event
  // ends in a newline because the tail reader takes complete lines only.
  void log(const std::vector<Event>& events) const {
    std::string text;
    for (const Event& e : events) text += serialize_event(e) + "\n";
    test::write_file(agent_log::agent_log_path(root()), text);
  }

 private:
  test::TempDir dir_;
};

TEST_F(AgentActivityTest, FeedNewestFirstAndTailPages) {
  log({Event{Event::Status{1, "bot", "reading"}}, write_event(2, "bot", "n.md", 100),
       Event{Event::Call{3, "bot", "read_note", std::nullopt, true}}});
  EXPECT_EQ(agent_activity(root(), 2),
            R"([{"kind":"call","at":3,"agent":"bot","tool":"read_note","rel":null,"ok":true},)"
            R"({"kind":"write","at":2,"agent":"bot","rel":"n.md","before":100}])");
  EXPECT_EQ(agent_activity(root(), 0), "[]");

  const auto size = fs::file_size(agent_log::agent_log_path(root()));
  // The tail keeps log order, oldest first, unlike the feed above. Its offset equals the file size
  // because the last line is complete.
  const std::string tail = agent_activity_tail(root(), 0);
  EXPECT_TRUE(tail.starts_with(R"({"events":[{"kind":"status","at":1,"agent":"bot","text":"reading"},)")) << tail;
  EXPECT_TRUE(tail.ends_with(R"(],"offset":)" + std::to_string(size) + "}")) << tail;
  EXPECT_EQ(agent_activity_tail(root(), size), R"({"events":[],"offset":)" + std::to_string(size) + "}");
}

TEST_F(AgentActivityTest, MissingLogGivesEmptyAnswers) {
  EXPECT_EQ(agent_activity(root(), 10), "[]");
  // An offset of 99 lies past the end of a log that does not exist, and the answer sends the
  // reader back to 0.
  EXPECT_EQ(agent_activity_tail(root(), 99), R"({"events":[],"offset":0})");
  EXPECT_EQ(agent_writes_since(root(), 0), "[]");
  EXPECT_EQ(task_changes(root(), "bot", "t.md", "Ship", 0), "null");
  platform::FixedClock clock(1000);
  EXPECT_EQ(recent_agent_write(root(), "n.md", clock), "null");
}

TEST_F(AgentActivityTest, LatestWritePerNoteNewestFirst) {
  log({write_event(100, "x", "a.md"), write_event(150, "y", "b.md", 7), write_event(200, "z", "a.md")});
  EXPECT_EQ(agent_writes_since(root(), 0),
            R"([{"rel":"a.md","agent":"z","at":200},{"rel":"b.md","agent":"y","at":150}])");
}

TEST_F(AgentActivityTest, TextsAroundOneWrite) {
  struct Case {
    const char* name;
    std::string rel;
    std::optional<std::int64_t> before;
    std::int64_t at;
    const char* expected;
  };
  const Case cases[] = {
      {"an earlier write: the next snapshot", "n.md", 100, 200, R"(["v0","v1"])"},
      {"the latest write: the note itself", "n.md", 300, 400, R"(["v1","v2"])"},
      {"an empty text replaced", "n.md", std::nullopt, 400, R"(["","v2"])"},
      {"a deleted snapshot", "n.md", 999, 400, R"([null,"v2"])"},
      {"a note that is gone", "gone.md", std::nullopt, 1, R"(["",""])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(agent_write_change(root(), c.rel, c.before, c.at), c.expected);
  }
}

TEST_F(AgentActivityTest, RelsOutsideTheVaultReadNothing) {
  // A folder laid out like a note's history, where "../../outside.md" would lead.
  test::write_file(root() / "outside.md" / "500", "secret");
  log({write_event(400, "bot", "../../outside.md", 500), claim_event(10, "bot", "t.md", "Ship")});
  // Reading snapshot 500 through this rel would give "secret"; null shows that it was refused
  // first.
  EXPECT_EQ(agent_write_change(root(), "../../outside.md", 500, 400), R"([null,""])");
  EXPECT_EQ(agent_write_change(root(), "/etc/passwd", std::nullopt, 400), R"(["",""])");
  EXPECT_EQ(note_history(root(), "../../outside.md"), "[]");
  EXPECT_EQ(note_history(root(), ""), "[]");
  // A note the task named through a refused rel is left out of the task's changes.
  EXPECT_EQ(task_changes(root(), "bot", "t.md", "Ship", 1000), "[]");
}

TEST_F(AgentActivityTest, RelsThroughALinkOutOfTheNotesFolderReadNothing) {
  test::TempDir outside;
  test::write_file(outside.path() / "secret.md", "secret");
  // The rel through this link holds no "..", so only the check of links on disk can refuse it.
  fs::create_directory_symlink(outside.path(), root() / "notes" / "out");
  log({claim_event(10, "bot", "t.md", "Ship"), write_event(400, "bot", "out/secret.md"),
       write_event(410, "bot", "n.md", 300)});
  EXPECT_EQ(agent_write_change(root(), "out/secret.md", std::nullopt, 400), R"(["",""])");
  EXPECT_EQ(task_changes(root(), "bot", "t.md", "Ship", 1000), R"([{"rel":"n.md","before":"v1","after":"v2"}])");
  EXPECT_EQ(note_history(root(), "out/secret.md"), "[]");
}

TEST_F(AgentActivityTest, TaskChangesNullEmptyOrTexts) {
  log({claim_event(50, "Build-Bot", "t.md", "Ship"), write_event(150, "Build-Bot", "n.md", 100),
       write_event(350, "Build-Bot", "n.md", 300), write_event(360, "Build-Bot", "new.md"),
       claim_event(500, "Build-Bot", "t.md", "Idle")});
  // The two writes of n.md merge into one entry: "v0" from before the first, "v2" from after the
  // last. The name with spaces matches once normalized.
  EXPECT_EQ(task_changes(root(), " Build Bot ", "t.md", "Ship", 400),
            R"([{"rel":"n.md","before":"v0","after":"v2"},{"rel":"new.md","before":"","after":""}])");
  // Closing at -119,501 puts the limit at 499, one millisecond before the claim at 500.
  EXPECT_EQ(task_changes(root(), "Build-Bot", "t.md", "Idle", 500 - 120'000 - 1), "null")
      << "a claim after the closing time plus two minutes does not count";
  EXPECT_EQ(task_changes(root(), "Build-Bot", "t.md", "Idle", 500 - 120'000), "[]");
}

TEST_F(AgentActivityTest, RecentWriterWithinTwoMinutes) {
  log({write_event(1'000'000, "bot", "n.md", 100)});
  // Exactly 120,000 ms after the write, the last moment that still counts.
  platform::FixedClock clock(1'120'000);
  EXPECT_EQ(recent_agent_write(root(), "n.md", clock), R"("bot")");
  clock.advance(1);
  EXPECT_EQ(recent_agent_write(root(), "n.md", clock), "null");
}

TEST_F(AgentActivityTest, HistoryVersionsNameTheirAgents) {
  log({write_event(150, "first", "n.md", 100), write_event(200, "second", "n.md", 100),
       write_event(250, "other", "m.md")});
  // Version 300 goes to "second", the latest writer of n.md before it; the later write at 250 is
  // to another note. No logged write precedes version 100, so it has no agent key.
  EXPECT_EQ(note_history(root(), "n.md"),
            R"([{"timestamp":300,"size":2,"agent":"second"},{"timestamp":100,"size":2}])");
}

}  // namespace
}  // namespace tamsel::agent_activity
