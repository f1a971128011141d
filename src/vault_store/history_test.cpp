/*
 * Drives the note history through its public functions on a temporary vault and then checks the
 * files left on disk. A settable clock decides snapshot names and ages, so the rolling, keeping
 * and pruning rules can be tested to the millisecond. Tests mostly save a previous text, move the
 * clock and save again, since the outcome depends on the newest snapshot, its marker and its age.
 * Later tests cover the move from the older folder layout, the parsing of names and rels that lead
 * out of the vault.
 */
#include "vault_store/history.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/file_io.h"
#include "records/json_codec.h"
#include "test_util.h"

namespace tamsel::history {
namespace {
namespace fs = std::filesystem;

// Other times are offsets from this one, but the JSON check in ListNewestFirstWithByteSizes spells
// out this number plus 1, so the two must change together.
constexpr std::int64_t kT0 = 1700000000000;

// A vault with a clock the test sets; `folder()` is the history folder of Plan.md.
class HistoryTest : public ::testing::Test {
 protected:
  const fs::path& root() const { return tmp_.path(); }
  // Spelled out rather than taken from history_dir, so the layout is checked independently and
  // asking for the folder does not start the older-layout move.
  fs::path folder() const { return root() / ".tamsel" / "history" / "Plan.md"; }

  Result<void> snapshot(std::string_view previous, bool keep, std::string_view rel = "Plan.md") {
    return snapshot_before_write(root(), rel, previous, keep, clock_);
  }
  // An unreadable snapshot gives "<missing>", so it shows up as a plain mismatch in the
  // comparison.
  std::string content(std::int64_t time) const {
    return platform::read_file(folder() / std::to_string(time)).value_or("<missing>");
  }
  bool kept(std::int64_t time) const { return fs::is_regular_file(folder() / (std::to_string(time) + ".keep")); }
  std::vector<std::int64_t> times() const { return list_snapshot_times(folder()); }

  test::TempDir tmp_;
  platform::FixedClock clock_{kT0};
};

TEST_F(HistoryTest, EmptyPreviousTextKeepsNothing) {
  ASSERT_TRUE(snapshot("", true).has_value());
  // An empty text returns before the history folder is even worked out, so nothing is created, and
  // `keep` makes no difference.
  EXPECT_FALSE(fs::exists(root() / ".tamsel"));
}

TEST_F(HistoryTest, FirstSnapshotIsKept) {
  // `keep` is false here; the marker comes from the rule that a snapshot into an empty history is
  // kept.
  ASSERT_TRUE(snapshot("v1", false).has_value());
  EXPECT_EQ(times(), std::vector<std::int64_t>{kT0});
  EXPECT_EQ(content(kT0), "v1");
  EXPECT_TRUE(kept(kT0));
}

TEST_F(HistoryTest, TextEqualToTheNewestAddsNothing) {
  ASSERT_TRUE(snapshot("v1", false).has_value());
  // With the marker gone, any later write of it would show.
  fs::remove(folder() / (std::to_string(kT0) + ".keep"));
  // Far past two minutes, so age alone would call for a new snapshot. The comparison with the
  // newest text comes first and wins over both age and `keep`.
  clock_.advance(500000);
  ASSERT_TRUE(snapshot("v1", true).has_value());
  ASSERT_TRUE(snapshot("v1", false).has_value());
  EXPECT_EQ(times(), std::vector<std::int64_t>{kT0});
  EXPECT_FALSE(kept(kT0));  // no marker added either
}

TEST_F(HistoryTest, FrequentSavesRollOneSnapshot) {
  ASSERT_TRUE(snapshot("v1", false).has_value());  // first: kept
  clock_.advance(60000);
  ASSERT_TRUE(snapshot("v2", false).has_value());  // after a kept newest: a new, unkept one
  // A refresh replaces the content but not the name, so the age runs from this first write and not
  // from the latest refresh. Otherwise steady saving would keep one snapshot young forever.
  const std::int64_t rolling = kT0 + 60000;
  clock_.advance(60000);
  ASSERT_TRUE(snapshot("v3", false).has_value());  // young and unkept: refreshed in place
  EXPECT_EQ(times(), (std::vector<std::int64_t>{kT0, rolling}));
  EXPECT_EQ(content(rolling), "v3");
  EXPECT_FALSE(kept(rolling));

  // The last millisecond of the window: 119999 is below kRollingSnapshotMs, so v4 replaces v3
  // under the same name.
  clock_.set(rolling + 119999);
  ASSERT_TRUE(snapshot("v4", false).has_value());  // still young
  EXPECT_EQ(times().size(), 2u);
  EXPECT_EQ(content(rolling), "v4");

  clock_.set(rolling + 120000);
  ASSERT_TRUE(snapshot("v5", false).has_value());  // two minutes exactly: aged, a new kept one
  EXPECT_EQ(times(), (std::vector<std::int64_t>{kT0, rolling, rolling + 120000}));
  // The aged snapshot is left as it was; v5 went to a file of its own.
  EXPECT_EQ(content(rolling), "v4");
  EXPECT_TRUE(kept(rolling + 120000));
}

TEST_F(HistoryTest, KeepAlwaysAddsAKeptSnapshot) {
  ASSERT_TRUE(snapshot("v1", false).has_value());
  // One millisecond apart is deep inside the rolling window, so only `keep` can explain the
  // separate snapshots.
  clock_.advance(1);
  ASSERT_TRUE(snapshot("v2", true).has_value());
  clock_.advance(1);
  ASSERT_TRUE(snapshot("v3", true).has_value());
  EXPECT_EQ(times(), (std::vector<std::int64_t>{kT0, kT0 + 1, kT0 + 2}));
  EXPECT_TRUE(kept(kT0 + 1));
  EXPECT_TRUE(kept(kT0 + 2));
}

TEST_F(HistoryTest, NewestStampedInTheFutureCountsAsYoung) {
  // Written directly, because a first snapshot made through snapshot() would be marked kept and
  // could not be refreshed in place.
  ASSERT_TRUE(write_snapshot(folder(), "future", false, platform::FixedClock(kT0 + 10'000'000)).has_value());
  ASSERT_TRUE(snapshot("now", false).has_value());
  // The refreshed snapshot keeps its future name. A time later than now is young by rule, which
  // also avoids subtracting in the wrong direction.
  EXPECT_EQ(times(), std::vector<std::int64_t>{kT0 + 10'000'000});
  EXPECT_EQ(content(kT0 + 10'000'000), "now");
}

TEST_F(HistoryTest, SameMillisecondGetsConsecutiveNames) {
  ASSERT_TRUE(write_snapshot(folder(), "a", false, clock_).has_value());
  // The clock has not moved, so the name kT0 is taken and the probe steps on to kT0 + 1. The
  // marker must follow the name finally used, not the clock's time.
  ASSERT_TRUE(write_snapshot(folder(), "b", true, clock_).has_value());
  fs::create_directories(folder() / std::to_string(kT0 + 2));  // any entry takes a name
  ASSERT_TRUE(write_snapshot(folder(), "c", false, clock_).has_value());
  EXPECT_EQ(times(), (std::vector<std::int64_t>{kT0, kT0 + 1, kT0 + 3}));
  EXPECT_EQ(content(kT0 + 1), "b");
  EXPECT_TRUE(kept(kT0 + 1));
  EXPECT_FALSE(kept(kT0));
}

TEST_F(HistoryTest, PrunedToThirtyOldestFirst) {
  test::write_file(folder() / "notes.txt", "not a snapshot");
  // 31 snapshots against a limit of 30 leave an excess of one. All are marked kept, which shows
  // that a marker guards against refreshing in place but not against pruning.
  for (int i = 0; i < 31; ++i) {
    ASSERT_TRUE(write_snapshot(folder(), "v" + std::to_string(i), true, clock_).has_value());
    clock_.advance(1000);
  }
  const std::vector<std::int64_t> left = times();
  ASSERT_EQ(left.size(), 30u);
  EXPECT_EQ(left.front(), kT0 + 1000);
  EXPECT_FALSE(fs::exists(folder() / std::to_string(kT0)));
  // The marker goes together with its snapshot; a stale one would mark a later snapshot of the
  // same name as kept.
  EXPECT_FALSE(fs::exists(folder() / (std::to_string(kT0) + ".keep")));
  EXPECT_TRUE(kept(kT0 + 1000));
  EXPECT_TRUE(fs::exists(folder() / "notes.txt"));
}

TEST_F(HistoryTest, HistoryFolderThatCannotBeMadeIsAnOtherError) {
  // A folder that cannot be opened lists as empty, so the call goes on as for a first snapshot and
  // fails only when it creates the folder.
  test::write_file(root() / ".tamsel" / "history", "a file in the way");
  const Result<void> kept = snapshot("v1", false);
  ASSERT_FALSE(kept.has_value());
  EXPECT_EQ(kept.error().kind(), AppError::Kind::Other);
  EXPECT_TRUE(kept.error().message().starts_with("history: ")) << kept.error().message();
}

// A snapshot is written like a note: to a temporary file first, so one that cannot be
// written whole (here past the file size limit) is not there at all, rather than cut short.
TEST_F(HistoryTest, ASnapshotIsWholeOrNotThere) {
  ASSERT_TRUE(snapshot("first", false).has_value());
  // Puts the first snapshot past the rolling window; with `keep` set as well, the failing write
  // goes to a new name.
  clock_.advance(kRollingSnapshotMs);
  Result<void> made;
  {
    // The inner block ends the limit before the checks below run.
    const test::FileSizeLimit limit(4096);
    made = snapshot(std::string(100000, 's'), true);
  }
  ASSERT_FALSE(made.has_value());
  EXPECT_EQ(made.error().kind(), AppError::Kind::Io);
  EXPECT_EQ(times(), std::vector<std::int64_t>{kT0});
  std::vector<std::string> names;
  // Lists the raw folder, because list_snapshot_times would skip a leftover temporary file.
  // Sorting is needed since directory order is unspecified.
  for (const auto& entry : fs::directory_iterator(folder())) names.push_back(entry.path().filename().string());
  std::ranges::sort(names);
  EXPECT_EQ(names, (std::vector<std::string>{std::to_string(kT0), std::to_string(kT0) + ".keep"}));
}

TEST_F(HistoryTest, PreviousBytesThatAreNotUtf8AreKeptAndRecognised) {
  // A lone 0xe9 is "é" in Latin-1 but not valid UTF-8. Snapshots are stored and compared as bytes,
  // so it is held unchanged.
  ASSERT_TRUE(snapshot("caf\xe9", false).has_value());
  EXPECT_EQ(content(kT0), "caf\xe9");
  clock_.advance(500000);
  ASSERT_TRUE(snapshot("caf\xe9", true).has_value());
  EXPECT_EQ(times().size(), 1u);

  const Result<std::string> read = read_snapshot(root(), "Plan.md", kT0);
  // Storing bytes and reading text differ: the snapshot is there, but read_snapshot demands UTF-8
  // and reports Io rather than NotFound.
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().message(), "io error: stream did not contain valid UTF-8");
}

TEST_F(HistoryTest, ReadSnapshot) {
  ASSERT_TRUE(snapshot("v1", false).has_value());
  EXPECT_EQ(read_snapshot(root(), "Plan.md", kT0), "v1");
  const Result<std::string> missing = read_snapshot(root(), "Plan.md", kT0 + 1);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "not found: Plan.md");
  // "-5" is a valid snapshot name, but a folder is not a regular file, so asking for it gives
  // NotFound.
  fs::create_directories(folder() / "-5");
  EXPECT_EQ(read_snapshot(root(), "Plan.md", -5).error().kind(), AppError::Kind::NotFound);
  test::write_file(folder() / "-7", "negative");
  EXPECT_EQ(read_snapshot(root(), "Plan.md", -7), "negative");
}

TEST_F(HistoryTest, ListNewestFirstWithByteSizes) {
  EXPECT_TRUE(list_note_history(root(), "Plan.md").empty());
  EXPECT_EQ(latest_snapshot_time(root(), "Plan.md"), std::nullopt);
  ASSERT_TRUE(snapshot("é", false).has_value());
  clock_.advance(1);
  ASSERT_TRUE(snapshot("abc", true).has_value());

  const std::vector<HistoryEntry> entries = list_note_history(root(), "Plan.md");
  // Sizes are bytes, not characters: "é" counts 2.
  EXPECT_EQ(entries, (std::vector<HistoryEntry>{{kT0 + 1, 3, std::nullopt}, {kT0, 2, std::nullopt}}));
  EXPECT_EQ(latest_snapshot_time(root(), "Plan.md"), kT0 + 1);
  // An absent agent is left out of the JSON instead of being written as null.
  EXPECT_EQ(json::to_compact(entries[0]), R"({"timestamp":1700000000001,"size":3})");
  EXPECT_EQ(json::to_compact(HistoryEntry{-5, 0, "claude"}), R"({"timestamp":-5,"size":0,"agent":"claude"})");
}

TEST_F(HistoryTest, OlderLayoutIsMovedOnFirstAccess) {
  const fs::path older = root() / ".tamsel" / "history" / "a";
  test::write_file(older / "100", "one");
  test::write_file(older / "200", "two");
  test::write_file(older / "notes.txt", "stays");

  // The call itself does the move. The ".md" ending is matched in any case, so "a.MD" finds the
  // older folder "a", while the new folder keeps the spelling of the rel.
  const fs::path dir = history_dir(root(), "a.MD");
  EXPECT_EQ(dir, root() / ".tamsel" / "history" / "a.MD");
  EXPECT_EQ(list_snapshot_times(dir), (std::vector<std::int64_t>{100, 200}));
  EXPECT_TRUE(fs::is_regular_file(dir / "100.keep"));
  EXPECT_TRUE(fs::is_regular_file(dir / "200.keep"));
  EXPECT_TRUE(fs::is_directory(older));
  // Only snapshots are moved, one rename each, so other files stay behind in the older folder.
  EXPECT_TRUE(fs::exists(older / "notes.txt"));
  EXPECT_FALSE(fs::exists(dir / "notes.txt"));
}

TEST_F(HistoryTest, OlderLayoutSnapshotWhoseNameIsTakenStays) {
  const fs::path older = root() / ".tamsel" / "history" / "a";
  test::write_file(older / "100", "older");
  // folder().parent_path() is the history root, so this takes the name 100 in the new folder
  // before the first access.
  test::write_file(folder().parent_path() / "a.md" / "100", "newer");
  const fs::path dir = history_dir(root(), "a.md");
  EXPECT_EQ(platform::read_file(dir / "100"), "newer");
  // A taken name is skipped before both the rename and the marker, so the newer snapshot is
  // neither replaced nor marked.
  EXPECT_FALSE(fs::exists(dir / "100.keep"));
  EXPECT_TRUE(fs::exists(older / "100"));
}

// The notes of a folder Journal/ have their history folders in history/Journal/, which is
// also the older-layout folder of a note Journal.md beside it. Folders there, named like
// numbers or not, are never snapshots of Journal.md.
TEST_F(HistoryTest, FoldersNamedLikeNumbersAreNeverSnapshots) {
  const fs::path journal = root() / ".tamsel" / "history" / "Journal";
  test::write_file(journal / "2024" / "01.md" / "100", "a daily note's history");
  test::write_file(journal / "300", "an older-layout snapshot of Journal.md");

  // Of the two entries only 300 is a regular file, so it alone moves; the folder 2024 stays with
  // the daily note's history.
  const fs::path dir = history_dir(root(), "Journal.md");
  EXPECT_EQ(list_snapshot_times(dir), std::vector<std::int64_t>{300});
  EXPECT_TRUE(fs::exists(journal / "2024" / "01.md" / "100"));
  EXPECT_FALSE(fs::exists(dir / "2024"));

  // A folder named like a number inside a note's own history folder is ignored as well,
  // and never pruned.
  fs::create_directories(dir / "5" / "inside");
  // With the moved 300 this makes 33 snapshots, so pruning removes three: 300 and the first two
  // written here. The folder "5" has the lowest number but is neither counted nor removed.
  for (int i = 0; i < 32; ++i) {
    clock_.advance(1000);
    ASSERT_TRUE(snapshot("v" + std::to_string(i), true, "Journal.md").has_value());
  }
  EXPECT_EQ(list_snapshot_times(dir).size(), 30u);
  EXPECT_TRUE(fs::exists(dir / "5" / "inside"));
  for (const HistoryEntry& entry : list_note_history(root(), "Journal.md")) EXPECT_NE(entry.timestamp, 5);
  EXPECT_EQ(read_snapshot(root(), "Journal.md", 5).error().kind(), AppError::Kind::NotFound);
}

TEST(HistoryNames, SnapshotNamesAreSignedDecimalIntegers) {
  struct Case {
    std::string_view name;
    std::optional<std::int64_t> time;
  };
  // At most one sign is read and digits must follow it, so "+-5" gives none. Both ends of the
  // 64-bit range parse, and one past the maximum is refused rather than wrapped.
  const Case cases[] = {
      {"5", 5},
      {"+5", 5},
      {"-5", -5},
      {"007", 7},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"+-5", std::nullopt},
      {"5.keep", std::nullopt},
      {" 5", std::nullopt},
      {"5a", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_snapshot_name(c.name), c.time) << c.name;
}

TEST(HistoryFolders, OneLevelPerComponent) {
  // The vault need not exist: with no older folder to move, history_dir only works out a path and
  // creates nothing.
  const fs::path root = "/vault";
  EXPECT_EQ(history_dir(root, "ideas/plan.md"), fs::path("/vault/.tamsel/history/ideas/plan.md"));
  EXPECT_EQ(history_dir(root, "ideas\\plan.md"), fs::path("/vault/.tamsel/history/ideas/plan.md"));
  EXPECT_TRUE(list_snapshot_times("/vault/nowhere").empty());
}

}  // namespace
}  // namespace tamsel::history

namespace tamsel::history {
namespace {

TEST(HistoryOutsideRels, ARelLeadingOutHasNoHistoryAndMovesNothing) {
  test::TempDir dir;
  // The vault sits one level down, so the test can place files outside it and still stay inside
  // the temporary directory.
  const std::filesystem::path root = dir.path() / "vault";
  std::filesystem::create_directories(root / ".tamsel" / "history");
  // An older-layout folder outside the vault, named like the rel without ".md".
  test::write_file(dir.path() / "x" / "1700000000000", "outside");
  // One rel climbs, one is absolute and one names a drive. Joining an absolute path with
  // std::filesystem discards the left side, so "/x.md" would leave the history root altogether.
  for (const char* rel : {"../../x.md", "/x.md", "C:/x.md"}) {
    const std::filesystem::path folder = history_dir(root, rel);
    // A refused rel is answered with a placeholder folder before the older-layout move is tried,
    // so listing it finds nothing.
    EXPECT_FALSE(std::filesystem::exists(folder)) << rel;
    EXPECT_TRUE(list_note_history(root, rel).empty()) << rel;
  }
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "x" / "1700000000000"));
}

}  // namespace
}  // namespace tamsel::history
