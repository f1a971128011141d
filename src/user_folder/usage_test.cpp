/*
 * Checks event counting from the name rule up to the text of the day files on disk. A fixture
 * gives each test its own temporary base folder and an environment pointing at it; the tests drive
 * real counters with a fixed calendar clock and then read the usage folder back. The fixed clock
 * only chooses the UTC day: the one-second write interval runs on the steady clock, so a counter's
 * first event reaches the disk at once while quick followers wait in memory. Tests that expect
 * those followers must therefore flush or destroy the counter before reading.
 */
#include "user_folder/usage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <regex>
#include <set>
#include <thread>
#include <vector>

#include "platform/file_io.h"
#include "test_util.h"

namespace tamsel::usage {
namespace {
namespace fs = std::filesystem;

// Exactly a day boundary, so one millisecond less already belongs to 2025-03-07.
constexpr std::int64_t kMarch8 = 1'741'392'000'000;  // 2025-03-08T00:00:00Z

// The returned function owns its copy of the map, so it outlives the caller's. A name that is
// absent gives nullopt, which stays distinct from a variable set to the empty string.
platform::Env env_of(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

// Keeps the permission bits and drops the file type. When stat fails the test is marked failed but
// goes on, and the zeroed struct makes the result 0.
unsigned mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// A base folder standing for APPDATA, and what the usage folder holds: file name → text.
class UsageTest : public ::testing::Test {
 protected:
  // Not created by the fixture, so a test starts without it and sees whether the counter makes it.
  fs::path app() const { return dir_.path() / "app.tamsel"; }
  platform::Env env(std::map<std::string, std::string> more = {}) const {
    // emplace leaves an APPDATA that the caller passed in untouched.
    more.emplace("APPDATA", dir_.path().string());
    return env_of(std::move(more));
  }
  std::map<std::string, std::string> day_files() const {
    std::map<std::string, std::string> out;
    std::error_code ec;
    // With the error code, a missing folder gives an empty map instead of an exception; tests of
    // dropped events rely on that.
    for (const auto& e : fs::directory_iterator(usage_folder(app()), ec)) {
      out[e.path().filename().string()] = platform::read_file(e.path()).value_or("<unreadable>");
    }
    return out;
  }
  // The text of the only day file.
  std::string only_file() const {
    const auto files = day_files();
    EXPECT_EQ(files.size(), 1u);
    return files.empty() ? std::string() : files.begin()->second;
  }

 private:
  test::TempDir dir_;
};

TEST(UsageNameTest, EventNameRule) {
  const std::pair<std::string, bool> cases[] = {
      {"app_open", true},
      {"tool:read_note", true},
      {"client:claude-code", true},
      {"cli:journal", true},
      {"tool:v1.2_x-y", true},
      {"a", true},
      {std::string(48, 'a'), true},
      {std::string(49, 'a'), false},
      {"", false},
      {"App_open", false},
      {"tool:Read", false},
      {"1tool", false},
      {":tool", false},
      {"tool: x", false},
      {"tool:x ", false},
      {"tool:é", false},
      {"tool/x", false},
  };
  for (const auto& [name, ok] : cases) {
    EXPECT_EQ(is_valid_event_name(name), ok) << name;
  }
}

TEST(UsageNameTest, TodayIsTheUtcDate) {
  // Covers both sides of a midnight and two century years: 2000 has a February 29, while 2100 has
  // none, so the midnight after its February 28 is already March 1.
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "1970-01-01"},
      {kMarch8 - 1, "2025-03-07"},
      {kMarch8, "2025-03-08"},
      {951'825'600'000, "2000-02-29"},
      {4'107'542'400'000, "2100-03-01"},
  };
  for (const auto& [ms, day] : cases) {
    platform::FixedClock clock(ms);
    EXPECT_EQ(today_string(clock), day) << ms;
  }
}

TEST_F(UsageTest, SettingsAndDoNotTrackDecide) {
  struct Case {
    std::optional<std::string> config;  // none: no config.json
    std::optional<std::string> do_not_track;
    bool enabled;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, true},
      {R"({"usageStats":false})", std::nullopt, false},
      {R"({"usageStats":true})", std::nullopt, true},
      {R"({"usageStats":null})", std::nullopt, true},
      {R"({"usageStats":"no"})", std::nullopt, true},
      {R"({"usageStats":0})", std::nullopt, true},
      {R"({"theme":"dark"})", std::nullopt, true},
      {R"([false])", std::nullopt, true},
      {R"({"usageStats":false)", std::nullopt, true},  // not JSON
      {R"({"usageStats":true,"usageStats":false})", std::nullopt, false},
      {R"({"usageStats":false})", "0", false},
      {R"({"usageStats":false})", "", false},
      {R"({"usageStats":true})", "0", true},
      {R"({"usageStats":true})", "", true},
      {std::nullopt, "1", false},
      {std::nullopt, "true", false},
      {std::nullopt, "false", false},
      {std::nullopt, " 0", false},
      {std::nullopt, "00", false},
      {std::nullopt, "\xff", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config.value_or("<none>") + " / DO_NOT_TRACK=" + c.do_not_track.value_or("<unset>"));
    std::error_code ec;
    // Clears the previous case's settings and day files, which would otherwise be counted below.
    fs::remove_all(app(), ec);
    if (c.config) test::write_file(app() / "config.json", *c.config);
    std::map<std::string, std::string> vars;
    // Set only when the case names a value, so unset and empty are tested separately.
    if (c.do_not_track) vars["DO_NOT_TRACK"] = *c.do_not_track;
    const platform::Env e = env(vars);
    EXPECT_EQ(usage_enabled(app(), e), c.enabled);

    platform::FixedClock clock(kMarch8);
    // A new counter for each case, because DO_NOT_TRACK is read only in the constructor. Its first
    // event is written at once, so no flush is needed before looking for the file.
    UsageCounter counter(e, clock);
    counter.count_usage_event("app_open");
    EXPECT_EQ(day_files().size(), c.enabled ? 1u : 0u);
  }
}

TEST_F(UsageTest, DayFileHoldsTheCountsInNameOrder) {
  platform::FixedClock clock(kMarch8 + 5);
  UsageCounter counter(env(), clock);
  counter.count_usage_event("tool:read_note");
  const auto first = day_files();
  ASSERT_EQ(first.size(), 1u);
  const std::string name = first.begin()->first;
  EXPECT_TRUE(std::regex_match(name, std::regex(R"(2025-03-08\.[0-9a-f]{12}\.json)"))) << name;
  EXPECT_EQ(first.begin()->second, R"({"tool:read_note":1})");
  // Neither folder existed before the event: the first write fails with ENOENT, and the counter
  // then makes both and writes again.
  EXPECT_EQ(mode_of(usage_folder(app())), 0700u);
  EXPECT_EQ(mode_of(app()), 0700u);
  EXPECT_EQ(mode_of(usage_folder(app()) / name), 0600u);

  for (const char* event : {"app_open", "client:bot", "tool:read_note", "Bad", "app_open", "tool:read_note"}) {
    counter.count_usage_event(event);
  }
  // The invalid name is dropped without its neighbours. With the events above, tool:read_note
  // reaches 1 + 2 = 3 and client:bot 1 + 1 = 2.
  counter.count_usage_events({"client:bot", "Bad", "zoom"});
  counter.count_usage_events({"Bad"});
  counter.flush();
  EXPECT_EQ(day_files(), (std::map<std::string, std::string>{
                             {name, R"({"app_open":2,"client:bot":2,"tool:read_note":3,"zoom":1})"}}));
}

TEST_F(UsageTest, MidnightUtcStartsANewFile) {
  platform::FixedClock clock(kMarch8 - 1);
  UsageCounter counter(env(), clock);
  counter.count_usage_event("app_open");
  counter.count_usage_event("app_open");
  clock.advance(1);
  // The second app_open waits for its write; the new day writes it to yesterday's file first.
  counter.count_usage_event("cli:list");
  counter.flush();

  const auto files = day_files();
  // The names begin with the date, so the map puts yesterday's file first.
  ASSERT_EQ(files.size(), 2u);
  const auto& [old_name, old_text] = *files.begin();
  const auto& [new_name, new_text] = *std::next(files.begin());
  EXPECT_EQ(old_name.substr(0, 11), "2025-03-07.");
  EXPECT_EQ(old_text, R"({"app_open":2})") << "yesterday's file keeps its last content";
  EXPECT_EQ(new_name.substr(0, 11), "2025-03-08.");
  EXPECT_EQ(new_text, R"({"cli:list":1})") << "yesterday's counts are not carried over";
  EXPECT_NE(old_name.substr(11), new_name.substr(11)) << "a new day draws a new id";
}

TEST_F(UsageTest, AUsageFolderRemovedMidDayIsMadeAgain) {
  platform::FixedClock clock(kMarch8);
  UsageCounter counter(env(), clock);
  counter.count_usage_event("app_open");
  // The record in memory survives this, so the later write holds both events under the same file
  // name.
  std::filesystem::remove_all(app() / "usage");
  counter.count_usage_event("app_open");
  counter.flush();
  const auto files = day_files();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files.begin()->second, R"({"app_open":2})");
}

TEST_F(UsageTest, TwoProcessesOfOneDayWriteTwoFiles) {
  platform::FixedClock clock(kMarch8);
  UsageCounter desktop(env(), clock);
  UsageCounter cli(env(), clock);
  desktop.count_usage_event("app_open");
  // Each counter draws its own id and writes its first event at once, so two files exist without a
  // flush.
  cli.count_usage_event("cli:read");
  const auto files = day_files();
  ASSERT_EQ(files.size(), 2u);
  // The ids are random, so the order of the two files is unknown and only their texts are
  // compared.
  std::multiset<std::string> texts;
  for (const auto& [n, t] : files) texts.insert(t);
  EXPECT_EQ(texts, (std::multiset<std::string>{R"({"app_open":1})", R"({"cli:read":1})"}));
}

TEST_F(UsageTest, CountsWaitInMemoryWhileTheFolderCannotBeMade) {
  // A plain file here makes both the write and the reading of the settings fail; unreadable
  // settings leave counting on.
  test::write_file(app(), "a file where the per-user folder should be");
  platform::FixedClock clock(kMarch8);
  UsageCounter counter(env(), clock);
  counter.count_usage_event("app_open");
  counter.count_usage_event("zoom");
  fs::remove(app());
  counter.count_usage_event("app_open");
  // A failed write also restarts the one-second interval, so the last event may still be waiting
  // here.
  counter.flush();
  EXPECT_EQ(only_file(), R"({"app_open":2,"zoom":1})");
}

TEST_F(UsageTest, ConcurrentEventsAreAllCounted) {
  platform::FixedClock clock(kMarch8);
  UsageCounter counter(env(), clock);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&counter] {
      for (int i = 0; i < 25; ++i) counter.count_usage_event("palette");
    });
  }
  // All threads must finish before the flush, or events counted after it could be missing from the
  // file. 4 threads of 25 events give 100.
  for (auto& th : threads) th.join();
  counter.flush();
  EXPECT_EQ(only_file(), R"({"palette":100})");
}

TEST_F(UsageTest, TheEndOfTheCounterWritesEveryCount) {
  platform::FixedClock clock(kMarch8);
  {
    // The inner scope runs the destructor before the file is read: it stops and joins the writer
    // thread, then flushes what is left.
    UsageCounter counter(env(), clock);
    for (int i = 0; i < 500; ++i) counter.count_usage_event(i % 2 == 0 ? "tool:read_note" : "client:bot");
    // The first event is written at once; the rest wait for the writer or the end.
    EXPECT_EQ(day_files().size(), 1u);
  }
  EXPECT_EQ(only_file(), R"({"client:bot":250,"tool:read_note":250})");
}

TEST_F(UsageTest, ASettingChangedByAnotherWriterAppliesToTheNextEvent) {
  // The same length either way, so only the stamp's time and inode tell the files apart.
  test::write_file(app() / "config.json", R"({"usageStats":true })");
  platform::FixedClock clock(kMarch8);
  UsageCounter counter(env(), clock);
  counter.count_usage_event("app_open");
  test::write_file(app() / "config.json", R"({"usageStats":false})");
  // Dropped for good, not held back: turning the setting on again leaves app_open at 1.
  counter.count_usage_event("app_open");
  test::write_file(app() / "config.json", R"({"usageStats":true })");
  counter.count_usage_event("zoom");
  counter.flush();
  EXPECT_EQ(only_file(), R"({"app_open":1,"zoom":1})");
}

TEST(UsageFolderTest, WithoutAnyBaseFolderNothingIsCounted) {
  test::TempDir home;
  platform::FixedClock clock(kMarch8);
  UsageCounter nowhere(env_of({}), clock);
  nowhere.count_usage_event("app_open");  // no folder to write to: silently dropped

  // Without APPDATA the per-user folder is found as everywhere else in the program.
  UsageCounter counter(env_of({{"HOME", home.path().string()}}), clock);
  counter.count_usage_event("app_open");
  // Without an error code the iterator throws when the folder is missing, so a wrong location
  // fails the test as well.
  EXPECT_EQ(std::distance(fs::directory_iterator(home.path() / ".config/app.tamsel/usage"), fs::directory_iterator()),
            1);
}

}  // namespace
}  // namespace tamsel::usage
