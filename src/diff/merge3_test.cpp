#include "diff/merge3.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "agents/agent_log.h"
#include "base/text.h"
#include "vault_store/history.h"
#include "diff/line_diff.h"
#include "platform/file_io.h"
#include "test_util.h"
#include "vault_store/notes.h"

namespace tamsel {
namespace {
namespace fs = std::filesystem;

// "L0\n" .. "L{n-1}\n" with the given lines replaced; ends in a line break.
std::string numbered(std::size_t n, const std::vector<std::pair<std::size_t, std::string>>& at = {}) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    std::string line = "L" + std::to_string(i);
    for (const auto& [k, v] : at) {
      if (k == i) line = v;
    }
    out += line + "\n";
  }
  return out;
}

// ---- line_lcs_diff --------------------------------------------------------------------------

std::vector<LineHunk> hunks_of(std::string_view base, std::string_view side) {
  const auto b = text::split_at_newlines(base);
  const auto s = text::split_at_newlines(side);
  auto hunks = line_lcs_diff(b, s);
  EXPECT_TRUE(hunks.has_value());
  return hunks.value_or(std::vector<LineHunk>{});
}

TEST(Merge3LineDiff, Hunks) {
  struct Case {
    const char* name;
    std::string_view base;
    std::string_view side;
    std::vector<LineHunk> hunks;
  };
  const std::vector<Case> cases{
      {"same text", "a\nb", "a\nb", {}},
      {"replaced line", "a\nb\nc", "a\nX\nc", {{1, 2, {"X"}}}},
      {"pure insertion", "a\nb", "a\nX\nb", {{1, 1, {"X"}}}},
      {"pure deletion", "a\nb\nc", "a\nc", {{1, 2, {}}}},
      {"insertion at the end before the final empty line", "a\n", "a\nb\n", {{1, 1, {"b"}}}},
      {"two hunks separated by an equal line", "a\nb\nc\nd", "X\nb\nY\nd", {{0, 1, {"X"}}, {2, 3, {"Y"}}}},
      // On a tie the side's line goes in first: a swap is an insertion then a deletion,
      // where the unified diff would delete first.
      {"swap prefers the insertion", "x\na", "a\nx", {{0, 0, {"a"}}, {1, 2, {}}}},
      {"empty base", "", "a\nb", {{0, 1, {"a", "b"}}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hunks_of(c.base, c.side), c.hunks) << c.name;
  }
}

TEST(Merge3LineDiff, TooLargeMiddlesGiveNone) {
  // Base middle of 2,001 lines against 2,000: 4,002,000 cells is past the limit.
  std::vector<std::string> base_lines{"top"};
  std::vector<std::string> side_lines{"top"};
  for (int k = 0; k < 2001; ++k) base_lines.push_back("b" + std::to_string(k));
  for (int k = 0; k < 2000; ++k) side_lines.push_back("s" + std::to_string(k));
  base_lines.push_back("bottom");
  side_lines.push_back("bottom");
  const std::vector<std::string_view> base(base_lines.begin(), base_lines.end());
  std::vector<std::string_view> side(side_lines.begin(), side_lines.end());
  EXPECT_FALSE(line_lcs_diff(base, side).has_value());
  side.insert(side.begin() + 1, "s-extra");  // 2,001 by 2,001 is further past it
  EXPECT_FALSE(line_lcs_diff(base, side).has_value());
  side.erase(side.begin() + 1);
  // With "b0" as a common first line instead of "top", the middles are 2,000 by 2,000,
  // which is still compared.
  const std::vector<std::string_view> base_smaller(base.begin() + 1, base.end());
  std::vector<std::string_view> side_smaller(side.begin() + 1, side.end());
  side_smaller.insert(side_smaller.begin(), "b0");
  const auto hunks = line_lcs_diff(base_smaller, side_smaller);
  ASSERT_TRUE(hunks.has_value());
  EXPECT_EQ(hunks->size(), 1u);
  EXPECT_EQ((*hunks)[0].start, 1u);
  EXPECT_EQ((*hunks)[0].end, 2001u);
}

// Deterministic xorshift so that every run sees the same texts.
class Gen : public test::XorShift {
 public:
  using XorShift::XorShift;
  // A text from a small alphabet (lines repeat, so alignments are often ambiguous), LF or
  // CRLF, with or without a final line break.
  std::string text() {
    const bool crlf = next() % 4 == 0;
    std::string out;
    const std::uint64_t n = next() % 10;
    for (std::uint64_t k = 0; k < n; ++k) {
      if (k != 0) out += crlf ? "\r\n" : "\n";
      out += static_cast<char>('a' + next() % 4);
    }
    if (next() % 2 == 0) out += crlf ? "\r\n" : "\n";
    return out;
  }
  // `base` with a few random lines changed, dropped or added.
  std::string edit(std::string_view base) {
    std::vector<std::string> lines;
    for (std::string_view line : text::split_at_newlines(base)) lines.emplace_back(line);
    const std::uint64_t edits = next() % 3;
    for (std::uint64_t e = 0; e < edits; ++e) {
      const std::size_t at = next() % (lines.size() + 1);
      const std::string fresh(1, static_cast<char>('a' + next() % 6));
      switch (next() % 3) {
        case 0: lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), fresh); break;
        case 1:
          if (at < lines.size()) lines[at] = fresh;
          break;
        default:
          if (at < lines.size() && lines.size() > 1) lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at));
          break;
      }
    }
    std::string out;
    for (std::size_t k = 0; k < lines.size(); ++k) out += (k != 0 ? "\n" : "") + lines[k];
    return out;
  }

};

// Applying a side's hunks to the base gives the side back; the hunks are in base order,
// separated by equal lines, and each really changes something.
TEST(Merge3LineDiff, HunksRebuildTheSide) {
  Gen gen(0x2545f4914f6cdd1dULL);
  for (int round = 0; round < 1000; ++round) {
    const std::string base = gen.text();
    const std::string side = round % 2 == 0 ? gen.text() : gen.edit(base);
    const auto base_lines = text::split_at_newlines(base);
    const auto hunks = line_lcs_diff(base_lines, text::split_at_newlines(side));
    ASSERT_TRUE(hunks);
    std::vector<std::string_view> rebuilt;
    std::uint64_t at = 0;
    for (const LineHunk& h : *hunks) {
      ASSERT_TRUE(at == 0 || h.start > at) << base << " -> " << side;  // an equal line between
      ASSERT_LE(h.start, h.end);
      ASSERT_TRUE(h.start < h.end || !h.lines.empty());
      rebuilt.insert(rebuilt.end(), base_lines.begin() + static_cast<std::ptrdiff_t>(at),
                     base_lines.begin() + static_cast<std::ptrdiff_t>(h.start));
      rebuilt.insert(rebuilt.end(), h.lines.begin(), h.lines.end());
      at = h.end;
    }
    rebuilt.insert(rebuilt.end(), base_lines.begin() + static_cast<std::ptrdiff_t>(at), base_lines.end());
    ASSERT_EQ(rebuilt, text::split_at_newlines(side)) << base << " -> " << side;
  }
}

// ---- merge_three_way ------------------------------------------------------------------------

TEST(Merge3Merge, Table) {
  struct Case {
    const char* name;
    std::string base;
    std::string own;
    std::string disk;
    std::optional<std::string> merged;
  };
  const std::string base20 = numbered(20);
  const std::vector<Case> cases{
      {"disk unchanged gives own", "a\nb", "a\nX", "a\nb", "a\nX"},
      {"own unchanged gives disk", "a\nb", "a\nb", "a\nY", "a\nY"},
      {"same text on both sides", "a\nb", "X", "X", "X"},
      {"changes far apart", base20, numbered(20, {{2, "own"}}), numbered(20, {{10, "disk"}}),
       numbered(20, {{2, "own"}, {10, "disk"}})},
      {"changes one line apart", base20, numbered(20, {{3, "own"}}), numbered(20, {{5, "disk"}}),
       numbered(20, {{3, "own"}, {5, "disk"}})},
      {"changes on adjacent lines", base20, numbered(20, {{3, "own"}}), numbered(20, {{4, "disk"}}), std::nullopt},
      {"same line changed differently", "a\nb\nc", "a\nX\nc", "a\nY\nc", std::nullopt},
      {"different insertions at the same place", "a\nb", "a\nX\nb", "a\nY\nb", std::nullopt},
      {"identical change applied once", "a\nb\nc\nd\ne", "a\nX\nc\nd\nE", "a\nX\nc\nd\ne", "a\nX\nc\nd\nE"},
      {"insertion next to a changed line", "a\nb\nc", "a\nX\nb\nc", "a\nB\nc", std::nullopt},
      {"deletion and a change further on", "a\nb\nc\nd", "a\nc\nd", "a\nb\nc\nD", "a\nc\nD"},
      {"both append at the end", "a\n", "a\nX\n", "a\nY\n", std::nullopt},
      {"appended line and a change at the top", "a\nb\nc\n", "a\nb\nc\nX\n", "A\nb\nc\n", "A\nb\nc\nX\n"},
      {"CRLF lines keep their ends", "a\r\nb\r\nc\r\nd\r\n", "A\r\nb\r\nc\r\nd\r\n", "a\r\nb\r\nc\r\nD\r\n",
       "A\r\nb\r\nc\r\nD\r\n"},
      {"no final line break stays without one", "a\nb\nc\nd", "A\nb\nc\nd", "a\nb\nc\nD", "A\nb\nc\nD"},
      // The final line break goes as the empty last line, which no other change touches.
      {"one side removes the final line break", "a\nb\nc\nd\n", "A\nb\nc\nd\n", "a\nb\nc\nd", "A\nb\nc\nd"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(merge_three_way(c.base, c.own, c.disk), c.merged) << c.name;
  }
}

TEST(Merge3Merge, ComparisonLimit) {
  // Own changes the first and the last line of a 2,000-line stretch (middles of 2,000 by
  // 2,000) and the disk a line after it: merged line by line.
  const std::string base = numbered(2010);
  const std::string own = numbered(2010, {{0, "own first"}, {1999, "own last"}});
  const std::string disk = numbered(2010, {{2005, "disk"}});
  EXPECT_EQ(merge_three_way(base, own, disk), numbered(2010, {{0, "own first"}, {1999, "own last"}, {2005, "disk"}}));
  // Own changes lines 0 and 2000 and drops one between: middles of 2,001 by 2,000 lines
  // are too large to compare, so the merge gives up.
  std::string own_wider = numbered(2010, {{0, "own first"}, {2000, "own last"}});
  own_wider.erase(own_wider.find("\nL1000\n"), 6);
  EXPECT_EQ(merge_three_way(base, own_wider, disk), std::nullopt);
}

TEST(Merge3Merge, PropertiesOverGeneratedTexts) {
  Gen gen(0x853c49e6748fea9bULL);
  for (int round = 0; round < 2000; ++round) {
    const std::string base = gen.text();
    const std::string own = gen.edit(base);
    const std::string disk = gen.edit(base);
    const std::string other = gen.text();
    ASSERT_EQ(merge_three_way(base, own, base), own) << base << " | " << own;
    ASSERT_EQ(merge_three_way(base, base, disk), disk) << base << " | " << disk;
    ASSERT_EQ(merge_three_way(base, other, other), other) << base << " | " << other;
    // The rules treat both sides alike: swapping them changes nothing.
    const auto merged = merge_three_way(base, own, disk);
    ASSERT_EQ(merged, merge_three_way(base, disk, own)) << base << " | " << own << " | " << disk;
  }
}

// ---- save_note_merged -----------------------------------------------------------------------

class Merge3SaveTest : public ::testing::Test {
 protected:
  const fs::path& root() const { return dir_.path(); }
  fs::path file() const { return root() / "notes" / "n.md"; }
  std::string on_disk() const { return platform::read_file(file()).value(); }

  // The note ends up holding `disk`, with a history whose newest snapshot is a rolling one
  // (holding "v1"), so a write with the keep flag off refreshes it in place and one with the
  // flag on adds a snapshot.
  void prepare(std::string_view disk) {
    test::write_file(file(), "v0\n");
    ASSERT_TRUE(vault_store::vault_write_note(root(), "n.md", "v1\n", vault_store::WriteOrigin{}, clock_));
    clock_.advance(1000);
    ASSERT_TRUE(vault_store::vault_write_note(root(), "n.md", disk, vault_store::WriteOrigin{}, clock_));
    clock_.advance(1000);
  }
  // The texts of the note's snapshots, oldest first.
  std::vector<std::string> history() const {
    std::vector<std::string> texts;
    for (const HistoryEntry& entry : history::list_note_history(root(), "n.md")) {
      texts.insert(texts.begin(), history::read_snapshot(root(), "n.md", entry.timestamp).value());
    }
    return texts;
  }
  void agent_wrote(std::string agent, std::int64_t minutes_ago, std::string rel = "n.md") {
    fs::create_directories(root() / ".tamsel");
    agent_log::append_agent_event(
        root(), Event{Event::Write{clock_.now_ms() - minutes_ago * 60'000, std::move(agent), std::move(rel), {}}});
  }
  Result<SaveOutcome> save(std::string_view own, std::optional<std::string_view> base) {
    return save_note_merged(root(), "n.md", own, base, clock_);
  }

  test::TempDir dir_;
  platform::FixedClock clock_{1715936730000};
};

SaveOutcome saved() { return {SaveOutcome::Kind::Saved, {}, std::nullopt}; }
SaveOutcome merged(std::string text, std::optional<std::string> by = std::nullopt) {
  return {SaveOutcome::Kind::Merged, std::move(text), std::move(by)};
}
SaveOutcome kept(std::optional<std::string> by = std::nullopt) { return {SaveOutcome::Kind::Kept, {}, std::move(by)}; }

TEST_F(Merge3SaveTest, PlainSaves) {
  struct Case {
    const char* name;
    std::string disk;
    std::optional<std::string> base;
  };
  const std::vector<Case> cases{
      {"no base while the disk changed", "agent\n", std::nullopt},
      {"disk still holds the base", "base\n", "base\n"},
      {"disk already holds own", "own\n", "base\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prepare(c.disk);
    agent_wrote("codex", 1);  // never looked at on this path
    EXPECT_EQ(save("own\n", c.base), saved());
    EXPECT_EQ(on_disk(), "own\n");
    // Keep flag off: the rolling snapshot of "v1" was refreshed with the disk text.
    EXPECT_EQ(history(), (std::vector<std::string>{"v0\n", c.disk}));
    fs::remove_all(root() / ".tamsel");
  }
}

TEST_F(Merge3SaveTest, EditorUnchangedTakesTheDiskText) {
  prepare("base\nagent line\n");
  EXPECT_EQ(save("base\n", "base\n"), merged("base\nagent line\n"));
  EXPECT_EQ(on_disk(), "base\nagent line\n");
  // Keep flag on: a snapshot of its own, beside the rolling one.
  EXPECT_EQ(history(), (std::vector<std::string>{"v0\n", "v1\n", "base\nagent line\n"}));
}

TEST_F(Merge3SaveTest, MergesBothChanges) {
  const std::string base = numbered(20);
  const std::string disk = numbered(20, {{10, "agent"}});
  prepare(disk);
  agent_wrote("codex", 20);
  const std::string both = numbered(20, {{2, "mine"}, {10, "agent"}});
  EXPECT_EQ(save(numbered(20, {{2, "mine"}}), base), merged(both, "codex"));
  EXPECT_EQ(on_disk(), both);
  EXPECT_EQ(history(), (std::vector<std::string>{"v0\n", "v1\n", disk}));
}

TEST_F(Merge3SaveTest, ConflictKeepsOwnAndTheDiskInHistory) {
  const std::string base = numbered(20);
  const std::string disk = numbered(20, {{4, "agent"}});
  const std::string own = numbered(20, {{3, "mine"}});
  prepare(disk);
  EXPECT_EQ(save(own, base), kept());
  EXPECT_EQ(on_disk(), own);
  EXPECT_EQ(history(), (std::vector<std::string>{"v0\n", "v1\n", disk}));
}

TEST_F(Merge3SaveTest, NamesOnlyARecentAgentOfThisNote) {
  struct Case {
    const char* name;
    std::vector<std::tuple<std::string, std::int64_t, std::string>> writes;  // agent, minutes ago, rel
    std::optional<std::string> by;
  };
  const std::vector<Case> cases{
      {"20 minutes ago", {{"codex", 20, "n.md"}}, "codex"},
      {"exactly 30 minutes ago", {{"codex", 30, "n.md"}}, "codex"},
      {"31 minutes ago", {{"codex", 31, "n.md"}}, std::nullopt},
      {"the newest of two", {{"codex", 25, "n.md"}, {"claude", 5, "n.md"}}, "claude"},
      {"another note", {{"codex", 1, "m.md"}}, std::nullopt},
      {"no log", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root() / ".tamsel");
    test::write_file(file(), "a\nb\nc\nagent\n");
    for (const auto& [agent, ago, rel] : c.writes) agent_wrote(agent, ago, rel);
    EXPECT_EQ(save("mine\nb\nc\nd\n", "a\nb\nc\nd\n"), merged("mine\nb\nc\nagent\n", c.by));
    EXPECT_EQ(save("X\n", "mine\nb\nc\nd\n"), kept(c.by));
  }
}

TEST_F(Merge3SaveTest, RefusedPathWritesNothing) {
  test::write_file(root() / "x.md", "outside\n");
  for (std::string_view rel : {"../x.md", "a/../../x.md", "/etc/x.md"}) {
    auto outcome = save_note_merged(root(), rel, "own\n", "outside\n", clock_);
    ASSERT_FALSE(outcome) << rel;
    EXPECT_EQ(outcome.error().kind(), AppError::Kind::InvalidPath) << rel;
  }
  EXPECT_EQ(platform::read_file(root() / "x.md").value(), "outside\n");
  EXPECT_FALSE(fs::exists(root() / ".tamsel"));
}

TEST_F(Merge3SaveTest, UnreadableFiles) {
  // Gone since the editor loaded it: the plain write refuses to create it.
  fs::create_directories(root() / "notes");
  auto gone = save("own\n", "base\n");
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), AppError::not_found("n.md"));
  EXPECT_FALSE(fs::exists(file()));

  // A folder in its place is no file either.
  fs::create_directories(root() / "notes" / "dir.md");
  auto folder = save_note_merged(root(), "dir.md", "own\n", "base\n", clock_);
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), AppError::not_found("dir.md"));

  // Not UTF-8: no merge is tried, the editor's text replaces it.
  test::write_file(file(), "a\n\xff\xfe\n");
  EXPECT_EQ(save("own\n", "a\n"), saved());
  EXPECT_EQ(on_disk(), "own\n");
}

}  // namespace
}  // namespace tamsel
