/*
 * Checks the agent log against real files in a temporary folder: what an append leaves on disk,
 * when a rotation cuts the log and what it keeps, and what the readers and lookups return. Tests
 * of the lookups lay down a whole log built from events and then query it; tests of appending and
 * rotation compare the file's bytes with lines from the same serializer. A second fixture builds
 * on the first and adds a note with snapshots, for the functions that fetch the texts around a
 * write. Times are fixed numbers, so the edges of windows and spans are tested to the millisecond.
 */
#include "agents/agent_log.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <thread>

#include "vault_store/history.h"
#include "platform/file_io.h"
#include "test_util.h"

namespace tamsel::agent_log {
namespace {
namespace fs = std::filesystem;

// Leaving out `before` makes a write with no earlier snapshot, which agent_write_texts takes as
// having replaced an empty text.
Event write_event(std::int64_t at, std::string agent, std::string rel, std::optional<std::int64_t> before = {}) {
  return Event{Event::Write{at, std::move(agent), std::move(rel), before}};
}
Event claim_event(std::int64_t at, std::string agent, std::string rel, std::string title) {
  return Event{Event::Claim{at, std::move(agent), std::move(rel), std::move(title)}};
}
Event status_event(std::int64_t at, std::string agent, std::string text) {
  return Event{Event::Status{at, std::move(agent), std::move(text)}};
}

class AgentLogTest : public ::testing::Test {
 protected:
  // The folder has to exist first: appending does not create it and reports no failure, so without
  // it the logged events would silently be missing.
  void SetUp() override { fs::create_directories(root() / ".tamsel"); }

  const fs::path& root() const { return dir_.path(); }
  fs::path log() const { return agent_log_path(root()); }

  // Replaces whatever the log held, which the tests that loop over cases rely on to start each
  // round afresh.
  void write_log(std::string_view content) const { test::write_file(log(), content); }
  // A log that cannot be read gives "", so an empty result does not tell a missing log from an
  // empty one.
  std::string log_text() const {
    auto bytes = platform::read_file(log());
    return bytes ? *bytes : std::string();
  }
  // The log's contents as lines written with "\n" each, from events.
  static std::string lines_of(const std::vector<Event>& events) {
    std::string out;
    // Uses the serializer that append_agent_event uses, so a comparison with log_text() pins the
    // events, their order and the line ends, but not the JSON wording itself.
    for (const Event& e : events) out += serialize_event(e) + "\n";
    return out;
  }

 private:
  test::TempDir dir_;
};

// --- The current agent and the writers --------------------------------------------------------

TEST_F(AgentLogTest, WritesStatusesAndClaimsAreLoggedForTheirAgent) {
  // The clock moves only where the test advances it: the first write is stamped 1000 and what
  // follows 1001.
  platform::FixedClock clock(1000);
  const AgentWriteLog writes("build-bot", clock);
  writes.note_written(root(), "a.md", 5);
  clock.advance(1);
  writes.note_written(root(), "b.md", std::nullopt);
  log_agent_status(root(), "build-bot", "done", clock);
  // Statuses and writes take the name as given and fall back to "agent" only when it is empty.
  // Claims normalise first, so "  My Agent! " becomes "My-Agent", while "?!" loses all its
  // characters and then falls back too.
  log_agent_status(root(), "", "nameless", clock);
  log_agent_claim(root(), "  My Agent! ", "c.md", "Ship it", clock);
  log_agent_claim(root(), "?!", "c.md", "Ship it", clock);

  EXPECT_EQ(log_text(), lines_of({write_event(1000, "build-bot", "a.md", 5),
                                  write_event(1001, "build-bot", "b.md"),
                                  status_event(1001, "build-bot", "done"),
                                  status_event(1001, "agent", "nameless"),
                                  claim_event(1001, "My-Agent", "c.md", "Ship it"),
                                  claim_event(1001, "agent", "c.md", "Ship it")}));
}

TEST_F(AgentLogTest, AppendFailuresAreSilent) {
  platform::FixedClock clock(1);

  test::TempDir bare;  // a vault without its .tamsel folder
  log_agent_write(bare.path(), "bot", "a.md", std::nullopt, clock);
  EXPECT_FALSE(fs::exists(bare.path() / ".tamsel")) << "the data folder is not created";
  EXPECT_TRUE(read_agent_log(bare.path()).empty());

  // A folder at the log's own path makes both the append and the reads fail. The tail reader must
  // then give no events and offset 0, the same page as for a missing log.
  fs::create_directories(log());  // something that cannot be appended to
  log_agent_write(root(), "bot", "a.md", std::nullopt, clock);
  EXPECT_TRUE(read_agent_log(root()).empty());
  EXPECT_EQ(read_agent_log_tail(root(), 0), EventsPage{});
}

// --- Rotation -----------------------------------------------------------------------------

TEST_F(AgentLogTest, RotationStartsOnlyPastTheLimit) {
  const Event event = status_event(1, "a", "x");
  // The added 1 is the line feed that append_agent_event puts after the event.
  const std::size_t line = serialize_event(event).size() + 1;
  // These two sizes sit on either side of the check: a log of exactly kMaxLogBytes is left alone,
  // and one byte more rotates it.
  for (const std::uint64_t after_append : {kMaxLogBytes, kMaxLogBytes + 1}) {
    SCOPED_TRACE(after_append);
    // Two filler lines, then the appended event: three lines in all.
    const std::size_t filler = static_cast<std::size_t>(after_append) - line;
    // The two lengths are chosen so that the fillers and their line feeds take exactly `filler`
    // bytes, odd or even. For 101, `first` has 50 - 1 = 49 and `second` 101 - 49 - 2 = 50, and 49
    // + 1 + 50 + 1 = 101.
    const std::string first(filler / 2 - 1, 'a');
    const std::string second(filler - first.size() - 2, 'b');
    const std::string before = first + "\n" + second + "\n";
    write_log(before);
    append_agent_event(root(), event);
    if (after_append <= kMaxLogBytes) {
      EXPECT_EQ(log_text(), before + serialize_event(event) + "\n");
    } else {
      // Rotation starts keeping at index 3 / 2 = 1, so just the first filler line goes.
      EXPECT_EQ(log_text(), second + "\n" + serialize_event(event) + "\n");
    }
  }
}

TEST_F(AgentLogTest, RotationKeepsTheNewerHalfOfLines) {
  struct Case {
    const char* name;
    std::size_t filler_lines;  // before the appended event
    const char* line_end;
    std::size_t kept;          // lines after the rotation, the event included
  };
  const Case cases[] = {
      {"5 lines keep 3", 4, "\n", 3},
      {"4 lines keep 2", 3, "\n", 2},
      {"1 line keeps it", 0, "\n", 1},
      {"CRLF endings become LF", 4, "\r\n", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> filler;
    std::string before;
    for (std::size_t i = 0; i < c.filler_lines; ++i) {
      // The 'f' runs alone come to about the limit, and the digits and line ends carry the log
      // past it: 4 runs of 262,144 are exactly 1,048,576, and 3 of 349,525 are one less. With no
      // filler lines the loop does not run, so nothing is divided by 0.
      filler.push_back(std::to_string(i) + std::string(kMaxLogBytes / c.filler_lines, 'f'));
      before += filler.back() + c.line_end;
    }
    write_log(before);
    // With no filler the event alone has to pass the limit.
    const Event event = status_event(7, "a", c.filler_lines == 0 ? std::string(kMaxLogBytes + 1, 's') : "s");
    append_agent_event(root(), event);

    // The event is always the last line kept, so kept - 1 lines come from the end of the filler;
    // for kept = 1 the range is empty.
    std::vector<std::string> expected(filler.end() - static_cast<std::ptrdiff_t>(c.kept - 1), filler.end());
    expected.push_back(serialize_event(event));
    std::string text;
    for (const auto& l : expected) text += l + "\n";
    EXPECT_EQ(log_text(), text);
    EXPECT_FALSE(fs::exists(root() / ".tamsel" / "agent-log.jsonl.tmp"));
  }
}

// Rotation splits on bytes and never checks the encoding. The bad line alone is past the limit, so
// the append leaves three lines, and 3 / 2 = 1 drops the bad one.
TEST_F(AgentLogTest, ALineThatIsNotUtf8DoesNotStopRotation) {
  const std::string bad = "\xff\xfe" + std::string(kMaxLogBytes, 'z');
  write_log(bad + "\n" + serialize_event(status_event(1, "a", "old")) + "\n");
  append_agent_event(root(), status_event(2, "a", "new"));
  EXPECT_EQ(log_text(), lines_of({status_event(1, "a", "old"), status_event(2, "a", "new")}));
}

// Appenders in several threads and in a second process while the log rotates again and
// again: each appender's lines that survive must be an unbroken run up to its last line,
// since a rotation only ever drops the oldest lines of the whole log.
TEST_F(AgentLogTest, ConcurrentAppendsSurviveRotations) {
  constexpr int kThreads = 4;
  constexpr int kPerWriter = 400;
  const std::string padding(4000, 'p');  // about 250 lines fill the log: many rotations
  const auto append_all = [&](const std::string& agent) {
    for (int i = 0; i < kPerWriter; ++i) {
      // The loop index is stored as the event's `at`, which lets the checks below find a lost or
      // reordered line by number.
      append_agent_event(root(), status_event(i, agent, std::to_string(i) + " " + padding));
    }
  };

  // The fork comes before any thread is started, because a child gets just the forking thread and
  // could inherit a lock that another thread held and would never release.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    append_all("process");
    // Leaves without running exit handlers or the fixture's destructor; otherwise the child could
    // remove the temporary folder while the parent still writes to it.
    _exit(0);
  }
  std::vector<std::thread> threads;
  // Each thread gets a copy of the lambda, but its captures still refer to locals here, so the
  // joins must come before this scope ends.
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(append_all, "thread" + std::to_string(t));
  for (auto& t : threads) t.join();
  int child_status = 0;
  ASSERT_EQ(waitpid(child, &child_status, 0), child);
  ASSERT_TRUE(WIFEXITED(child_status) && WEXITSTATUS(child_status) == 0);

  const std::string text = log_text();
  EXPECT_LE(text.size(), kMaxLogBytes + 2 * (padding.size() + 100)) << "rotations kept the log small";
  const std::vector<Event> events = read_agent_log(root());
  // read_agent_log skips lines that do not parse, so a torn line, or two events run together,
  // would leave fewer events than line feeds.
  EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')), events.size())
      << "every line is one whole event";
  EXPECT_GT(events.size(), 100U);

  std::map<std::string, std::vector<std::int64_t>> seen;
  for (const Event& e : events) seen[e.agent()].push_back(e.at());
  // An appender whose lines were all rotated away has no entry here and is not checked.
  for (const auto& [agent, ats] : seen) {
    SCOPED_TRACE(agent);
    for (std::size_t i = 0; i < ats.size(); ++i) {
      // Surviving lines must end at 399 without gaps: with 3 left, the expected values are 400 - 3
      // = 397, then 398 and 399. A gap, a repeat or a swap breaks the match.
      ASSERT_EQ(ats[i], kPerWriter - static_cast<std::int64_t>(ats.size() - i)) << "line lost or out of order";
    }
  }
}

// --- Reading ------------------------------------------------------------------------------

TEST_F(AgentLogTest, ReadSkipsOnlyTheLinesThatDoNotRead) {
  const Event a = write_event(1, "a", "n.md");
  const Event b = status_event(2, "b", "hi");
  const Event c = claim_event(3, "c", "n.md", "t");
  // The lines that must still read are `a` with a CRLF end, `b` with a trailing space and `c` with
  // no line feed at all, which the tail reader would hold back. Between them lie an empty line,
  // text that is not JSON, two lines with invalid UTF-8 and a status lacking its agent and text.
  write_log(serialize_event(a) + "\r\n\n" + "not json\n" + "\xc3\x28 broken\n" +
            R"({"kind":"status","at":9,"agent":"x","text":"\xff"})" "\xff\n" + serialize_event(b) + " \n" +
            R"({"kind":"status","at":1})" "\n" + serialize_event(c));
  EXPECT_EQ(read_agent_log(root()), (std::vector<Event>{a, b, c}));
}

TEST_F(AgentLogTest, MissingLogReadsEmptyAndFirstAppendCreatesIt) {
  EXPECT_TRUE(read_agent_log(root()).empty());
  EXPECT_TRUE(recent_agent_events(root(), 10).empty());
  append_agent_event(root(), status_event(1, "a", "x"));
  EXPECT_EQ(read_agent_log(root()), std::vector<Event>{status_event(1, "a", "x")});
}

TEST_F(AgentLogTest, RecentEventsNewestFirst) {
  std::vector<Event> events;
  for (int i = 1; i <= 5; ++i) events.push_back(status_event(i, "a", std::to_string(i)));
  write_log(lines_of(events));
  EXPECT_EQ(recent_agent_events(root(), 3), (std::vector<Event>{events[4], events[3], events[2]}));
  // A limit above the number of events returns what there is, and 0 returns nothing.
  EXPECT_EQ(recent_agent_events(root(), 9).size(), 5U);
  EXPECT_TRUE(recent_agent_events(root(), 0).empty());
}

TEST_F(AgentLogTest, TailTakesCompleteLinesOnly) {
  const Event a = status_event(1, "a", "one");
  const Event b = status_event(2, "a", "two");
  const std::string first = serialize_event(a) + "\n";
  const std::string second = serialize_event(b);
  write_log(first + second);  // the second line is still being written

  EXPECT_EQ(read_agent_log_tail(root(), 0), (EventsPage{{a}, first.size()}));
  // With no line feed after the offset nothing is taken and the offset stays put, so the same
  // bytes are read again once the line is finished.
  EXPECT_EQ(read_agent_log_tail(root(), first.size()), (EventsPage{{}, first.size()}));
  write_log(first + second + "\n");
  const std::uint64_t end = first.size() + second.size() + 1;
  EXPECT_EQ(read_agent_log_tail(root(), first.size()), (EventsPage{{b}, end}));
  EXPECT_EQ(read_agent_log_tail(root(), end), (EventsPage{{}, end}));
  EXPECT_EQ(read_agent_log_tail(root(), end + 1), (EventsPage{{a, b}, end})) << "a rotated log is read again";

  fs::remove(log());
  // A missing log gives offset 0 rather than the 40 asked for, so the next call begins at the
  // start of a new log.
  EXPECT_EQ(read_agent_log_tail(root(), 40), EventsPage{});
}

TEST_F(AgentLogTest, TailReplacesInvalidUtf8) {
  const std::string line = "{\"kind\":\"status\",\"at\":1,\"agent\":\"a\",\"text\":\"x\xffy\"}\n";
  write_log(line);
  // The offset counts the bytes in the file, not those of the repaired text: the bad byte is one
  // byte long, its replacement U+FFFD three. read_agent_log would skip this line instead.
  EXPECT_EQ(read_agent_log_tail(root(), 0), (EventsPage{{status_event(1, "a", "x\uFFFDy")}, line.size()}));
}

// --- Lookups over the log ------------------------------------------------------------------

TEST_F(AgentLogTest, RecentAgentWriterLooksBackThroughTheWindow) {
  // "A.md" and the status whose text is "a.md" are decoys: paths are compared byte for byte, and a
  // status is not a write.
  write_log(lines_of({write_event(100'000, "old", "a.md"), write_event(200'000, "new", "a.md"),
                      write_event(300'000, "other", "A.md"), status_event(300'000, "x", "a.md")}));
  struct Case {
    std::int64_t now;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {320'000, "new"},         // exactly 120,000 ms after the newest write
      {320'001, std::nullopt},  // one millisecond too late
      {150'000, "new"},         // the newest write counts, even when it lies ahead of now
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.now);
    platform::FixedClock clock(c.now);
    EXPECT_EQ(recent_agent_writer(root(), "a.md", 120'000, clock), c.expected);
  }
  platform::FixedClock clock(320'000);
  EXPECT_EQ(recent_agent_writer(root(), "b.md", 120'000, clock), std::nullopt);
  EXPECT_EQ(recent_agent_writer(root(), "A.md", 120'000, clock), "other");
}

TEST_F(AgentLogTest, AgentWritesSinceKeepTheLatestWritePerNote) {
  write_log(lines_of({write_event(100, "x", "a.md"), write_event(150, "y", "b.md"), write_event(200, "z", "a.md"),
                      claim_event(300, "x", "c.md", "t")}));
  // The write at 200 takes the place of the one at 100 for a.md, and the result is ordered by
  // time, newest first.
  EXPECT_EQ(collect_agent_writes_since(root(), 0),
            (std::vector<AgentWrite>{{"a.md", "z", 200}, {"b.md", "y", 150}}));
  EXPECT_EQ(collect_agent_writes_since(root(), 150), (std::vector<AgentWrite>{{"a.md", "z", 200}}))
      << "a write at exactly `since` does not count";
  EXPECT_TRUE(collect_agent_writes_since(root(), 200).empty());
}

TEST_F(AgentLogTest, HistoryEntriesGetTheAgentOfTheWriteBeforeThem) {
  write_log(lines_of({write_event(150, "first", "n.md"), write_event(160, "second", "n.md"),
                      write_event(250, "third", "n.md"), write_event(300, "late", "n.md"),
                      write_event(120, "elsewhere", "other.md")}));
  const std::vector<HistoryEntry> history = {{300, 3, {}}, {200, 2, {}}, {100, 1, {}}};
  // Writes 150 and 160 both reach entry 200, where the later name wins; 250 reaches 300. The write
  // at 300 finds no entry strictly later, and entry 100 has no write before it.
  EXPECT_EQ(attribute_history_to_agents(root(), "n.md", history),
            (std::vector<HistoryEntry>{{300, 3, "third"}, {200, 2, "second"}, {100, 1, {}}}));

  fs::remove(log());
  EXPECT_EQ(attribute_history_to_agents(root(), "n.md", history), history);
}

TEST_F(AgentLogTest, TaskWritesSpanFromTheLatestClaimToTwoMinutesAfterClosing) {
  constexpr std::int64_t T = 1'000'000;
  // For a close at T the span is 200 to 1,120,000, both ends included. The start is the largest
  // matching claim time, not the last in file order. For a.md the first write gives `before` 10
  // and the last gives `at` 600.
  write_log(lines_of({
      claim_event(100, "bot", "t.md", "Ship"),
      write_event(150, "bot", "early.md", 1),
      claim_event(200, "bot", "t.md", "Ship"),          // the later claim starts the span
      claim_event(T + 120'001, "bot", "t.md", "Ship"),  // too late to count
      claim_event(300, "bot", "t.md", "Other task"),
      write_event(200, "bot", "a.md", 10),
      write_event(400, "other", "a.md", 11),
      write_event(500, "bot", "b.md"),
      write_event(600, "bot", "a.md", 12),
      write_event(T + 120'000, "bot", "b.md", 13),
      write_event(T + 120'001, "bot", "c.md", 14),
  }));
  EXPECT_EQ(collect_task_writes(root(), "bot", "t.md", "Ship", T),
            (std::vector<TaskWrites>{{"a.md", 10, 600}, {"b.md", std::nullopt, T + 120'000}}));
  EXPECT_EQ(collect_task_writes(root(), "bot", "t.md", "Nothing", T), std::nullopt);
  EXPECT_EQ(collect_task_writes(root(), "other", "t.md", "Ship", T), std::nullopt);
  EXPECT_EQ(collect_task_writes(root(), "bot", "t.md", "Ship", 150 - 120'000),
            (std::vector<TaskWrites>{{"early.md", 1, 150}}))
      << "a span ending at 150: only the first claim counts";
  // Closing at 300 - 120,000 makes the span end at 300, the claim's own time. The claim is found,
  // so the result is an empty list and not nullopt, which stands for no claim.
  EXPECT_EQ(collect_task_writes(root(), "bot", "t.md", "Other task", 300 - 120'000), std::vector<TaskWrites>{})
      << "a claim with no write in its span";
}

// A note "n.md" whose text is now "v3", with snapshots 100 "v0", 300 "v1", 500 "v2" and
// 700, which is not UTF-8.
class AgentLogWriteTextsTest : public AgentLogTest {
 protected:
  void SetUp() override {
    // The base fixture's step creates the data folder and has to be called here, since this
    // override replaces it.
    AgentLogTest::SetUp();
    test::write_file(root() / "notes" / "n.md", "v3");
    const fs::path folder = history::history_dir(root(), "n.md");
    for (const auto& [at, text] : std::vector<std::pair<std::int64_t, std::string>>{
             {100, "v0"}, {300, "v1"}, {500, "v2"}, {700, "\xff"}}) {
      // A clock fixed at `at` gives each snapshot the timestamp that the tests refer to it by.
      platform::FixedClock clock(at);
      ASSERT_TRUE(history::write_snapshot(folder, text, true, clock));
    }
  }
};

TEST_F(AgentLogWriteTextsTest, BeforeAndAfterComeFromSnapshotsAndTheNote) {
  using Texts = std::pair<std::optional<std::string>, std::optional<std::string>>;
  struct Case {
    const char* name;
    std::string rel;
    std::optional<std::int64_t> before;
    std::int64_t at;
    Texts expected;
  };
  // With snapshots at 100, 300, 500 and 700, a write at 200 is followed by 300 ("v1") and one at
  // 300 by 500 ("v2"). After 800 there is none, so the note's "v3" is used. A later snapshot that
  // exists but cannot be read gives null and does not fall back to the note.
  const Case cases[] = {
      {"an earlier write: the next snapshot", "n.md", 100, 200, {"v0", "v1"}},
      {"a snapshot at the write's own time is not after it", "n.md", 100, 300, {"v0", "v2"}},
      {"the latest write: the note itself", "n.md", 700, 800, {std::nullopt, "v3"}},
      {"an empty text replaced", "n.md", std::nullopt, 800, {"", "v3"}},
      {"a deleted snapshot", "n.md", 999, 800, {std::nullopt, "v3"}},
      {"a next snapshot that cannot be read", "n.md", 500, 600, {"v2", std::nullopt}},
      {"a note that is gone", "gone.md", std::nullopt, 1, {"", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(agent_write_texts(root(), c.rel, c.before, c.at), c.expected);
  }
}

TEST_F(AgentLogWriteTextsTest, TaskChangesGiveTheTextsAroundTheAgentsWrites) {
  write_log(lines_of({claim_event(50, "Build-Bot", "t.md", "Ship"), write_event(150, "Build-Bot", "n.md", 100),
                      write_event(400, "Build-Bot", "n.md", 300), write_event(420, "Build-Bot", "new.md")}));
  // Both writes of n.md merge into `before` 100 and `at` 400, so the texts are snapshot 100 ("v0")
  // and the next one after 400, at 500 ("v2"); "v1" in between does not show. new.md has neither
  // snapshot nor note, which gives "" twice.
  EXPECT_EQ(collect_task_changes(root(), " Build Bot ", "t.md", "Ship", 450),
            (std::vector<TaskChange>{{"n.md", "v0", "v2"}, {"new.md", "", ""}}));
  EXPECT_EQ(collect_task_changes(root(), "Build Bot", "t.md", "Other", 450), std::nullopt);
}

}  // namespace
}  // namespace tamsel::agent_log
