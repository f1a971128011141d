#include "search/note_texts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "search/search.h"
#include "search/vault_search.h"
#include "test_util.h"
#include "vault_store/note_scan.h"

namespace tamsel {
namespace {

namespace fs = std::filesystem;

// A vault whose notes were last written a minute ago unless a test says otherwise, searched
// through one NoteTexts as the page's searches are.
class KeptTexts : public ::testing::Test {
 protected:
  fs::path path_of(const std::string& rel) const { return dir.path() / "notes" / rel; }
  void note(const std::string& rel, std::string_view text, std::chrono::seconds age = std::chrono::seconds(60)) const {
    test::write_file(path_of(rel), text);
    fs::last_write_time(path_of(rel), fs::file_time_type::clock::now() - age);
  }

  std::vector<std::string> hits(std::string_view query) {
    Result<std::vector<SearchHit>> found = run_text_search(dir.path(), query, 30, texts);
    EXPECT_TRUE(found) << found.error().message();
    std::vector<std::string> out;
    for (const SearchHit& hit : found.value_or(std::vector<SearchHit>{})) out.push_back(hit.rel + ": " + hit.snippet);
    return out;
  }

  test::TempDir dir;
  NoteTexts texts;
};

TEST_F(KeptTexts, KeepsSettledNotesAndGivesWhatReadingAfreshGives) {
  for (int i = 0; i < 40; ++i) {
    note("f" + std::to_string(i % 3) + "/N" + std::to_string(i) + ".md", "plan " + std::to_string(i));
  }
  note("Fresh.md", "plan fresh", std::chrono::seconds(0));
  const std::vector<std::string> first = hits("plan");
  EXPECT_EQ(texts.kept_notes(), 40u);  // the note written just now is not kept
  EXPECT_EQ(hits("plan"), first);
  Result<std::vector<SearchHit>> afresh = run_text_search(dir.path(), "plan", 30);
  ASSERT_TRUE(afresh);
  ASSERT_EQ(afresh->size(), first.size());
  for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ((*afresh)[i].rel + ": " + (*afresh)[i].snippet, first[i]);
}

// Hits of equal rank and title come in walk order, whether read afresh or from kept texts,
// the walk sharing the folders and notes between threads.
TEST_F(KeptTexts, EqualHitsKeepWalkOrder) {
  for (int i = 0; i < 90; ++i) {
    note("f" + std::to_string(i % 5) + (i % 2 == 0 ? "/g/" : "/") + "S" + std::to_string(i) + "/Same.md",
         "same " + std::to_string(i));
  }
  std::vector<std::string> walk;
  for (const vault_store::NoteFile& file : vault_store::list_notes(dir.path())) walk.push_back(file.rel);
  walk.resize(30);
  for (int round = 0; round < 2; ++round) {
    std::vector<std::string> rels;
    for (const std::string& hit : hits("same")) rels.push_back(hit.substr(0, hit.find(':')));
    EXPECT_EQ(rels, walk) << "round " << round;
  }
  EXPECT_EQ(texts.kept_notes(), 90u);
}

// Every change made outside the application shows in the next search.
TEST_F(KeptTexts, SeesChangesMadeOutside) {
  note("Same.md", "plan alpha");
  note("Moved.md", "plan gamma");
  note("Gone.md", "plan delta");
  note("Grown.md", "plan epsilon");
  ASSERT_EQ(hits("plan").size(), 4u);
  ASSERT_EQ(texts.kept_notes(), 4u);

  // Same size, an older time than before: the time differs.
  note("Same.md", "plan bravo", std::chrono::seconds(120));
  // Same size and the same time, written to another file put in its place: its identity differs.
  const fs::file_time_type moved_time = fs::last_write_time(path_of("Moved.md"));
  test::write_file(path_of("Moved.tmp"), "plan theta");
  fs::last_write_time(path_of("Moved.tmp"), moved_time);
  fs::rename(path_of("Moved.tmp"), path_of("Moved.md"));
  fs::remove(path_of("Gone.md"));
  note("Grown.md", "plan epsilon and more");
  note("New.md", "plan new");

  EXPECT_EQ(hits("bravo"), std::vector<std::string>{"Same.md: plan bravo"});
  EXPECT_TRUE(hits("alpha").empty());
  EXPECT_EQ(hits("theta"), std::vector<std::string>{"Moved.md: plan theta"});
  EXPECT_TRUE(hits("delta").empty());
  EXPECT_EQ(hits("more"), std::vector<std::string>{"Grown.md: plan epsilon and more"});
  EXPECT_EQ(hits("new"), std::vector<std::string>{"New.md: plan new"});
  EXPECT_EQ(texts.kept_notes(), 4u);  // the removed note is dropped
  EXPECT_EQ(texts.kept_bytes(), std::string("plan bravoplan thetaplan epsilon and moreplan new").size());
}

TEST_F(KeptTexts, KeepsNoMoreThanItsBound) {
  NoteTexts small(25);
  for (int i = 0; i < 5; ++i) note("N" + std::to_string(i) + ".md", "plan ten!");  // 9 bytes each
  Result<std::vector<SearchHit>> found = run_text_search(dir.path(), "plan", 30, small);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->size(), 5u);
  EXPECT_EQ(small.kept_notes(), 2u);
  EXPECT_EQ(small.kept_bytes(), 18u);
}

// A search of one folder keeps the notes outside it; the vault search reads through the same
// texts.
TEST_F(KeptTexts, VaultSearchOfAFolderDropsNothingElse) {
  note("a/One.md", "plan one");
  note("b/Two.md", "plan two");
  ASSERT_EQ(hits("plan").size(), 2u);
  fs::remove(path_of("b/Two.md"));
  const platform::SystemClock clock;
  Result<VaultSearchResult> in_a = run_vault_search(dir.path(), "plan", "a", std::nullopt, clock, texts);
  ASSERT_TRUE(in_a);
  EXPECT_EQ(in_a->totalNotes, 1u);
  EXPECT_EQ(texts.kept_notes(), 2u);
  Result<VaultSearchResult> all = run_vault_search(dir.path(), "plan", std::nullopt, std::nullopt, clock, texts);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->totalNotes, 1u);
  EXPECT_EQ(texts.kept_notes(), 1u);
}

// Once a whole search has made the list, the next ones go through it, and every change made
// outside, a rewrite that keeps the time or one in a folder made after the list included,
// sends the next search on the walk again.
TEST_F(KeptTexts, ListOfTheVaultGivesWayToEveryChange) {
  note("Same.md", "plan alpha");
  note("a/Gone.md", "plan delta");
  ASSERT_EQ(hits("plan").size(), 2u);
  EXPECT_EQ(texts.listed_notes(), 2u);
  ASSERT_EQ(hits("plan").size(), 2u);
  EXPECT_EQ(texts.listed_notes(), 2u);

  const fs::file_time_type same_time = fs::last_write_time(path_of("Same.md"));
  test::write_file(path_of("Same.md"), "plan bravo!");
  fs::last_write_time(path_of("Same.md"), same_time);
  EXPECT_EQ(hits("bravo"), std::vector<std::string>{"Same.md: plan bravo!"});
  EXPECT_TRUE(hits("alpha").empty());

  fs::remove(path_of("a/Gone.md"));
  EXPECT_TRUE(hits("delta").empty());

  note("b/c/New.md", "plan new");
  EXPECT_EQ(hits("new"), std::vector<std::string>{"b/c/New.md: plan new"});
  EXPECT_EQ(texts.listed_notes(), 2u);
  note("b/c/New.md", "plan newer");
  EXPECT_EQ(hits("newer"), std::vector<std::string>{"b/c/New.md: plan newer"});
  fs::rename(path_of("b"), path_of("d"));
  EXPECT_EQ(hits("newer"), std::vector<std::string>{"d/c/New.md: plan newer"});
  note("d/c/New.md", "plan newest");
  EXPECT_EQ(hits("newest"), std::vector<std::string>{"d/c/New.md: plan newest"});

  // A note written just now is in the list too: any later write is a change.
  note("Fresh.md", "plan fresh", std::chrono::seconds(0));
  EXPECT_EQ(hits("fresh"), std::vector<std::string>{"Fresh.md: plan fresh"});
  EXPECT_EQ(texts.listed_notes(), 3u);
  note("Fresh.md", "plan fresh again", std::chrono::seconds(0));
  EXPECT_EQ(hits("again"), std::vector<std::string>{"Fresh.md: plan fresh again"});
}

// A change to what a link leads to is not seen under the notes folder: every search walks.
TEST_F(KeptTexts, NoListThroughLinks) {
  test::TempDir outside;
  test::write_file(outside.path() / "Linked.md", "plan one");
  note("Here.md", "plan here");
  fs::create_symlink(outside.path() / "Linked.md", path_of("Linked.md"));
  ASSERT_EQ(hits("plan").size(), 2u);
  EXPECT_EQ(texts.listed_notes(), 0u);
  test::write_file(outside.path() / "Linked.md", "plan two");
  EXPECT_EQ(hits("two"), std::vector<std::string>{"Linked.md: plan two"});
}

// Searches of one folder, or of the notes updated lately, neither make nor use the list.
TEST_F(KeptTexts, OnlyWholeSearchesMakeTheList) {
  note("a/One.md", "plan one");
  const platform::SystemClock clock;
  ASSERT_TRUE(run_vault_search(dir.path(), "plan", "a", std::nullopt, clock, texts));
  EXPECT_EQ(texts.listed_notes(), 0u);
  ASSERT_TRUE(run_vault_search(dir.path(), "plan", std::nullopt, std::nullopt, clock, texts));
  EXPECT_EQ(texts.listed_notes(), 1u);
  // Another time than the first text's: a rewrite of the same size in the same millisecond
  // would look like the text kept.
  note("a/One.md", "plan two", std::chrono::seconds(30));
  Result<VaultSearchResult> all = run_vault_search(dir.path(), "two", std::nullopt, std::nullopt, clock, texts);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->totalNotes, 1u);
}

// Texts read ahead of the first search: a later prepare() takes over from one still
// waiting (another vault opened), and the searches then go through what it read.
TEST_F(KeptTexts, PreparedTextsServeTheFirstSearch) {
  for (int i = 0; i < 30; ++i) {
    note("f" + std::to_string(i % 4) + "/N" + std::to_string(i) + ".md", "plan " + std::to_string(i));
  }
  test::TempDir other;
  test::write_file(other.path() / "notes" / "Elsewhere.md", "plan elsewhere");

  NoteTexts prepared;
  prepared.prepare(other.path(), std::chrono::hours(1));
  prepared.prepare(dir.path(), std::chrono::milliseconds(0));
  for (int waited = 0; prepared.listed_notes() == 0 && waited < 500; ++waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(prepared.listed_notes(), 30u);
  EXPECT_EQ(prepared.kept_notes(), 30u);
  Result<std::vector<SearchHit>> from_prepared = run_text_search(dir.path(), "plan 7", 30, prepared);
  ASSERT_TRUE(from_prepared);
  const std::vector<std::string> expected = hits("plan 7");
  ASSERT_EQ(from_prepared->size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ((*from_prepared)[i].rel + ": " + (*from_prepared)[i].snippet, expected[i]);
  }
}

// A prepare() still waiting when the texts go (the program ends) neither reads nor holds
// the end up.
TEST_F(KeptTexts, PreparingEndsWithTheTexts) {
  note("One.md", "plan one");
  {
    NoteTexts prepared;
    prepared.prepare(dir.path(), std::chrono::hours(1));
  }
  NoteTexts none(0);
  none.prepare(dir.path(), std::chrono::milliseconds(0));
  EXPECT_EQ(none.listed_notes(), 0u);
}

}  // namespace
}  // namespace tamsel
