/*
 * Checks the quick note search from two sides: small cases with hand-written answers, and a
 * reference version of the rules whose results must equal the real ones. The first tests call
 * search_terms and match_note_text on plain strings. The fixture tests then write notes into a
 * temporary vault and search it through run_text_search or search_walk_notes. The last test fills
 * vaults with generated notes and compares whole hit lists with reference_search, which takes one
 * note at a time and cuts its snippets with reference_snippet. Both sides share search_terms and
 * search_hit_less, so the comparison says nothing about those two; they rest on the hand-written
 * cases.
 */
#include "search/search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_io.h"
#include "records/orderings.h"
#include "test_util.h"
#include "base/unicode.h"
#include "vault_store/note_scan.h"

namespace tamsel {
namespace {

namespace fs = std::filesystem;

TEST(SearchTerms, DistinctLowerCasedWordsInFirstOrder) {
  const struct {
    std::string_view query;
    std::vector<std::string> terms;
  } cases[] = {
      {"Plan  plan PLAN", {"plan"}},
      {"   \t\n ", {}},
      {"", {}},
      {"budget Plan budget", {"budget", "plan"}},
      {"ÄRGER\u3000Straße", {"ärger", "straße"}},  // the ideographic space separates
      {"\u0130stanbul", {"i\u0307stanbul"}},       // full lower-casing lengthens U+0130
  };
  // EXPECT lets the loop go on after a failing row, so the query is printed to tell which row it
  // was.
  for (const auto& c : cases) EXPECT_EQ(search_terms(c.query), c.terms) << c.query;
}

// Counts pieces, not bytes: 130 times a three-byte character is 390 bytes but 130 characters, the
// unit the snippet windows are measured in.
std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(SearchSnippet, WindowAroundTheFirstMatch) {
  // 100 characters, the term (4), then 396 more: characters 40 to 163 with both ellipses.
  const std::string text = repeat("a", 100) + "PLAN" + repeat("b", 396);
  // The term is searched in lower case but the snippet is cut from the text itself, so "PLAN"
  // keeps its capitals.
  EXPECT_EQ(match_note_text(text, "plan"), "\u2026" + repeat("a", 60) + "PLAN" + repeat("b", 60) + "\u2026");
  // A match at 30 begins the snippet with the text itself.
  const std::string early = repeat("x", 30) + "plan" + repeat("y", 200);
  // Only 30 characters precede the match, so the window starts at 0 and gets no leading ellipsis;
  // it ends at 34 + 60 = 94 of 234 characters, hence the trailing one.
  EXPECT_EQ(match_note_text(early, "Plan"), repeat("x", 30) + "plan" + repeat("y", 60) + "\u2026");
  // Exactly 60 characters before: no leading ellipsis; 61: one.
  EXPECT_EQ(match_note_text(repeat("x", 60) + "plan", "plan"), repeat("x", 60) + "plan");
  EXPECT_EQ(match_note_text(repeat("x", 61) + "plan", "plan"), "\u2026" + repeat("x", 60) + "plan");
}

TEST(SearchSnippet, LineBreaksTrimAndTheHeadWhenAbsent) {
  // Only '\n' becomes a space. The '\r' before it stays, so "\r\n" shows as "\r ".
  EXPECT_EQ(match_note_text("first\r\nplan\r\nlast", "plan"), "first\r plan\r last");
  // Trimming adds no ellipsis: that depends on where the window was cut, and here it covers the
  // whole text.
  EXPECT_EQ(match_note_text("\n\n  plan here  \n", "plan"), "plan here");
  // No match, or no term: the first 120 characters, untouched.
  const std::string long_text = " line one\n" + repeat("z", 200);
  // The head keeps its leading space and its line break and gets no ellipsis, although 90 of the
  // 210 characters are left out.
  EXPECT_EQ(match_note_text(long_text, "absent"), long_text.substr(0, 120));
  EXPECT_EQ(match_note_text(long_text, ""), long_text.substr(0, 120));
  EXPECT_EQ(match_note_text(repeat("日", 130), "absent"), repeat("日", 120));
}

TEST(SearchSnippet, CountsCharactersNotBytesAndFollowsFullLowerCasing) {
  // 70 CJK characters before the match: the window keeps 60 of them.
  EXPECT_EQ(match_note_text(repeat("会", 70) + "预算" + repeat("议", 70), "预算"),
            "\u2026" + repeat("会", 60) + "预算" + repeat("议", 60) + "\u2026");
  // Lower-casing that lengthens (U+0130) or changes bytes (U+212A KELVIN SIGN is "k") before
  // and inside the match still finds the characters of the text itself.
  EXPECT_EQ(match_note_text(repeat("\u0130", 70) + "Kelvin", "kelvin"), "\u2026" + repeat("\u0130", 60) + "Kelvin");
  // The Kelvin sign takes three bytes in the text and one in lower case, so the six lowered bytes
  // of the match cover eight bytes of the text, from 2 to 10.
  EXPECT_EQ(match_note_text("x \u212Aelvin y", "kelvin"), "x \u212Aelvin y");
  // The combining dot of a lowered U+0130 is matched by the term "i\u0307".
  EXPECT_EQ(match_note_text(repeat("a", 70) + "\u0130b", "\u0130B"), "\u2026" + repeat("a", 60) + "\u0130b");
  // Final sigma: "ΟΔΟΣ" lower-cases to "οδος", so "οδοσ" is not in it.
  EXPECT_EQ(match_note_text("ΟΔΟΣ", "οδος"), "ΟΔΟΣ");
}

// GoogleTest builds a new fixture object for each test, so each one starts with its own temporary
// directory and sees no notes of another.
class SearchVault : public ::testing::Test {
 protected:
  // `rel` is counted from the notes folder, as SearchHit::rel is, so the same string can be
  // written here and expected in a hit.
  void note(const std::string& rel, std::string_view text) const { test::write_file(dir.path() / "notes" / rel, text); }
  const fs::path& root() const { return dir.path(); }

  // A failed search is recorded and gives an empty list, so the calling test goes on without
  // reading a value that is not there. The default limit is above the number of notes any fixture
  // test writes, so it cuts nothing off.
  std::vector<SearchHit> search(std::string_view query, std::uint64_t limit = 30) const {
    Result<std::vector<SearchHit>> hits = run_text_search(root(), query, limit);
    EXPECT_TRUE(hits) << hits.error().message();
    return hits ? *hits : std::vector<SearchHit>{};
  }

  // Keeps the order of the hits, so comparing titles checks the ranking as well as the selection.
  static std::vector<std::string> titles(const std::vector<SearchHit>& hits) {
    std::vector<std::string> out;
    for (const SearchHit& hit : hits) out.push_back(hit.title);
    return out;
  }

  const SearchHit* find(const std::vector<SearchHit>& hits, std::string_view title) const {
    for (const SearchHit& hit : hits) {
      if (hit.title == title) return &hit;
    }
    return nullptr;
  }

  test::TempDir dir;
};

TEST_F(SearchVault, RanksTitleMatchesFirst) {
  note("Plan.md", "the budget for next year");
  note("Budget plan.md", "nothing here");
  note("Other.md", "a plan and a BUDGET");
  note("Only plan.md", "plan, but the other word is missing");
  // "Only plan" drops out because "budget" is in neither its title nor its text, and its title
  // does not hold those letters in order either. One unmatched word is enough to lose a note.
  const std::vector<SearchHit> hits = search("plan budget");
  ASSERT_EQ(titles(hits), (std::vector<std::string>{"Budget plan", "Plan", "Other"}));
  EXPECT_EQ(hits[0].rank, 0);
  EXPECT_EQ(hits[1].rank, 1);
  EXPECT_EQ(hits[2].rank, 3);
  EXPECT_TRUE(hits[0].titleMatch && hits[1].titleMatch);
  EXPECT_FALSE(hits[2].titleMatch);
  // The term of a hit is the first word of the query even when another word gave the snippet, as
  // "budget" does for "Plan".
  for (const SearchHit& hit : hits) EXPECT_EQ(hit.term, "plan");
  // "Plan": "plan" is only in the title, so "budget" gives the snippet; "Budget plan" has
  // neither in its text and takes the head of the text.
  EXPECT_EQ(hits[1].snippet, "the budget for next year");
  EXPECT_EQ(hits[0].snippet, "nothing here");
  EXPECT_EQ(hits[0].rel, "Budget plan.md");
}

TEST_F(SearchVault, LettersInOrderMatchTitlesOfThreeOrMoreLetters) {
  const std::string text = "Goals for the quarter. " + repeat("filler ", 30);
  note("Project Plan.md", text);
  note("Pile.md", "nothing");
  std::vector<SearchHit> hits = search("prj");
  ASSERT_EQ(hits.size(), 1u);
  // The letters p, r and j stand at 0, 1 and 3 of "project plan", which is no run, so the title
  // matches by order alone. "Pile" has no r.
  EXPECT_EQ(hits[0].rank, 2);
  EXPECT_TRUE(hits[0].titleMatch);
  EXPECT_EQ(hits[0].snippet, text.substr(0, 120));
  // "pl" is a run in "project plan"; in "pile" its letters are only in order, and two
  // letters are too few for that. "pe" is a run in neither title.
  EXPECT_EQ(titles(search("pl")), std::vector<std::string>{"Project Plan"});
  EXPECT_TRUE(search("pe").empty());
  // A term with a non-alphanumeric character never matches by order.
  EXPECT_TRUE(search("p-j").empty());
  // Found by order in one note, in the text of another: the order match ranks higher.
  note("Zeta.md", "prj appears here");
  hits = search("prj");
  ASSERT_EQ(titles(hits), (std::vector<std::string>{"Project Plan", "Zeta"}));
  // The title "Zeta" plays no part in this match, so the note gets the rank of a text match, 3,
  // and sorts behind the order match with 2.
  EXPECT_EQ(hits[1].rank, 3);
  EXPECT_EQ(hits[1].snippet, "prj appears here");
}

TEST_F(SearchVault, WhatIsWalkedAndWhatIsNot) {
  note("Notes.MD", "plan");
  note(".archive/Old.md", "plan");
  note("sub/.hidden.md", "plan");
  note("sub/deeper/Kept.md", "plan");
  note("sub/Text.txt", "plan");
  const std::vector<SearchHit> hits = search("plan");
  // Every note holds the word, so the four that are absent were left out by the walk: an
  // upper-case extension, a dot folder, a dot file and another file type.
  ASSERT_EQ(titles(hits), std::vector<std::string>{"Kept"});
  EXPECT_EQ(hits[0].rel, "sub/deeper/Kept.md");
}

TEST_F(SearchVault, BlankQueriesLimitsAndUnreadableNotes) {
  note("A.md", "plan");
  note("B.md", "plan");
  note("C.md", "plan");
  note("Bad.md", "plan \xFF\xFE");  // not UTF-8: an empty text
  EXPECT_TRUE(search("   ").empty());
  EXPECT_TRUE(search("plan", 0).empty());
  // All three match by text alone and share a rank, so the lower-cased title decides which two
  // stay under the limit.
  EXPECT_EQ(titles(search("plan", 2)), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(titles(search("plan", 1000)), (std::vector<std::string>{"A", "B", "C"}));
  // Its title still matches.
  const std::vector<SearchHit> bad = search("bad");
  ASSERT_EQ(bad.size(), 1u);
  EXPECT_EQ(bad[0].snippet, "");
}

TEST_F(SearchVault, EqualKeysKeepWalkOrder) {
  note("one/Same.md", "x");
  note("two/same.md", "x");
  note("three/SAME.md", "x");
  std::vector<std::string> walk;
  // The expected order is read from list_notes instead of being written out, so the test does not
  // depend on how the three folders are walked. The titles are equal once lower-cased, which
  // leaves walk order as the only tie-break.
  for (const vault_store::NoteFile& file : vault_store::list_notes(root())) walk.push_back(file.rel);
  std::vector<std::string> rels;
  for (const SearchHit& hit : search("same")) rels.push_back(hit.rel);
  EXPECT_EQ(rels, walk);
}

TEST_F(SearchVault, CaseAndScripts) {
  note("日记.md", "今天的会议讨论了预算。");
  note("Odos.md", "ΟΔΟΣ");
  note("Heat.md", "273 \u212A");
  EXPECT_EQ(titles(search("预算")), std::vector<std::string>{"日记"});
  EXPECT_EQ(titles(search("日记")), std::vector<std::string>{"日记"});
  EXPECT_EQ(search("预算")[0].snippet, "今天的会议讨论了预算。");
  // The title "Odos" is in Latin letters and cannot match the Greek query, so the hit comes from
  // the text.
  EXPECT_EQ(titles(search("οδος")), std::vector<std::string>{"Odos"});
  EXPECT_TRUE(search("οδοσ").empty());                                 // final sigma lower-cases to ς
  EXPECT_EQ(titles(search("k")), (std::vector<std::string>{"Heat"}));  // KELVIN SIGN lower-cases to k
}

TEST_F(SearchVault, SearchWalkNotesAddsTheHitsOfOneFolder) {
  note("in/A.md", "plan");
  note("in/deep/B.md", "plan");
  note("out/C.md", "plan");
  std::vector<SearchHit> hits;
  ASSERT_TRUE(search_walk_notes(root(), root() / "notes" / "in", {"plan"}, hits));
  std::vector<std::string> rels;
  for (const SearchHit& hit : hits) rels.push_back(hit.rel);
  // Sorted because the order between a folder's own notes and those below it is not what this test
  // checks.
  std::ranges::sort(rels);
  EXPECT_EQ(rels, (std::vector<std::string>{"in/A.md", "in/deep/B.md"}));
  // The term list must not be empty here: with no terms the function succeeds before it looks at
  // the folder.
  EXPECT_FALSE(search_walk_notes(root(), root(), {"plan"}, hits));  // not inside the notes folder
}

// --- The same answers as the rules read literally, with one thread and with several -------

// The snippet as its rules say, one character at a time.
std::string reference_snippet(std::string_view text, std::string_view term) {
  // One entry per character, so the window below can be counted in indices however many bytes a
  // character takes.
  std::vector<std::string> chars;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    unicode::decode_next(text, pos);
    chars.emplace_back(text.substr(start, pos - start));
  }
  // Stops at the end of the text, so a range such as 0 to 120 also works for a shorter one.
  const auto join = [&](std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t i = from; i < to && i < chars.size(); ++i) out += chars[i];
    return out;
  };
  // Lowered as a whole because a final sigma depends on its neighbours. The loops below lower
  // single characters, but use only the lengths, which are the same for both forms of sigma.
  const std::string lowered = unicode::to_lower(text);
  const std::size_t at = lowered.find(term);
  if (term.empty() || at == std::string::npos) return join(0, 120);
  // `offset` counts bytes of the lowered text and `e` the characters before the match. With 70
  // times U+0130, three bytes each when lowered, and then "Kelvin", the match is at byte 210 and
  // `e` ends at 70.
  std::size_t offset = 0;
  std::size_t e = 0;
  while (offset + unicode::to_lower(chars[e]).size() <= at) offset += unicode::to_lower(chars[e++]).size();
  // `offset` still stands at the start of character `e`, so a match that begins or ends inside a
  // lowered character takes all of it. The term "i" covers one of the three bytes of a lowered
  // U+0130, and `f` becomes 1.
  std::size_t f = 0;
  while (offset < at + term.size()) offset += unicode::to_lower(chars[e + f++]).size();
  const std::size_t n = chars.size();
  // The test against 60 keeps the unsigned subtraction from wrapping. For e = 100, f = 4 and n =
  // 500 the window is 40 to 164.
  std::string cut = join(e > 60 ? e - 60 : 0, std::min(n, e + f + 60));
  std::ranges::replace(cut, '\n', ' ');
  return (e > 60 ? "\u2026" : "") + std::string(unicode::trim(cut)) + (e + f + 60 < n ? "\u2026" : "");
}

// Collects every hit, sorts them all and cuts to the limit last, where the real search keeps just
// the best ones as it goes.
std::vector<SearchHit> reference_search(const fs::path& root, std::string_view query, std::uint64_t limit) {
  const std::vector<std::string> terms = search_terms(query);
  std::vector<SearchHit> hits;
  if (terms.empty()) return hits;
  for (const vault_store::NoteFile& file : vault_store::list_notes(root)) {
    Result<std::string> bytes = platform::read_file(file.path);
    // A note that cannot be read or is not UTF-8 counts as empty, but its title is still searched.
    const std::string text = bytes && unicode::is_valid_utf8(*bytes) ? *bytes : "";
    std::string title = fs::path(file.rel).stem().string();
    const std::string lt = unicode::to_lower(title);
    const std::string lx = unicode::to_lower(text);
    std::size_t in_title = 0;
    bool in_order = false;
    bool hit = true;
    std::optional<std::string> snippet_term;
    for (const std::string& term : terms) {
      const bool t = lt.find(term) != std::string::npos;
      const bool x = lx.find(term) != std::string::npos;
      in_title += t;
      if (x && !snippet_term) snippet_term = term;
      if (t || x) continue;
      // The cast matters: std::isalnum is undefined for negative values, which the bytes of
      // non-ASCII terms can be where char is signed.
      bool ordered = term.size() >= 3 &&
                     std::ranges::all_of(term, [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
      std::size_t pos = 0;
      for (char c : term) {
        if (!ordered) break;
        pos = lt.find(c, pos);
        ordered = pos != std::string::npos;
        // After a failed find this wraps to 0, which does no harm: `ordered` is false by then and
        // the loop stops before `pos` is used again.
        ++pos;
      }
      if (!ordered) {
        hit = false;
        break;
      }
      in_order = true;
    }
    if (!hit) continue;
    const auto rank = static_cast<std::uint8_t>(in_title == terms.size() ? 0 : in_title > 0 ? 1 : in_order ? 2 : 3);
    // Without a snippet term none of the words is in the text, so falling back to the first one
    // yields the head of the text.
    hits.push_back({file.rel, title, reference_snippet(text, snippet_term.value_or(terms[0])), in_title > 0 || in_order,
                    terms[0], rank});
  }
  // Only rank and title are compared. The stable sort leaves equal hits in the order list_notes
  // gave them.
  std::ranges::stable_sort(hits, [](const SearchHit& a, const SearchHit& b) {
    return records::search_hit_less(a.rank, a.title, b.rank, b.title);
  });
  if (hits.size() > limit) hits.resize(limit);
  return hits;
}

// A deterministic mix of scripts, cases and line ends.
std::string mixed_text(std::size_t i) {
  static const std::vector<std::string> words = {"plan",  "Budget",        "REVIEW",      "draft",  "预算",
                                                 "会议",  "\u0130stanbul", "\u212Aelvin", "ΟΔΟΣ",   "straße",
                                                 "Ärger", "meeting",       "plans",       "kelvin", "i"};
  std::string text;
  // Depends on `i` alone, so each run builds the same notes and a failure can be repeated. The
  // unsigned arithmetic is meant to wrap.
  std::size_t state = i * 2654435761u + 7;
  const std::size_t count = 5 + i % 40;
  for (std::size_t w = 0; w < count; ++w) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    // Takes high bits of the state, since the low bits of such a generator repeat after short
    // periods.
    text += words[(state >> 33) % words.size()];
    // The test for 7 comes first, so a multiple of 35 gives "\r\n" and not "\n".
    text += (state >> 20) % 7 == 0 ? "\r\n" : (state >> 20) % 5 == 0 ? "\n" : " ";
  }
  return text;
}

TEST(SearchThreads, SameAnswersWithManyNotesAndWithFew) {
  // "rvw" is in none of the words and can match only by order, in the "review" titles. "stanbul"
  // and "i" match inside a word whose first character grows when lowered.
  const std::string_view queries[] = {"plan", "budget plan", "预算",  "kelvin", "i",
                                      "rvw",  "stanbul",     "ärger", "ΟΔΟΣ",   "plan 会议"};
  for (const std::size_t count : {std::size_t{6}, std::size_t{90}}) {
    test::TempDir dir;
    for (std::size_t i = 0; i < count; ++i) {
      const std::string title = (i % 3 == 0 ? "Plan " : i % 3 == 1 ? "review " : "预算 ") + std::to_string(i % 11);
      // The number at the end keeps the names apart where the rest repeats: note 13 becomes
      // "f1/review 2 13.md".
      test::write_file(dir.path() / "notes" / ("f" + std::to_string(i % 4)) / (title + " " + std::to_string(i) + ".md"),
                       mixed_text(i));
    }
    for (const std::string_view query : queries) {
      // 5 is below both note counts, so it can cut the list, while 1000 is above both and never
      // does.
      for (const std::uint64_t limit : {std::uint64_t{5}, std::uint64_t{1000}}) {
        Result<std::vector<SearchHit>> hits = run_text_search(dir.path(), query, limit);
        ASSERT_TRUE(hits);
        EXPECT_EQ(*hits, reference_search(dir.path(), query, limit)) << query << " with " << count << " notes";
      }
    }
  }
}

}  // namespace
}  // namespace tamsel
