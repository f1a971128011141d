/*
 * Checks the orderings on small hand-written lists and pairs whose expected order can be worked
 * out from the bytes. Lists go through `sorted`, a stable sort of a copy, and hold elements that
 * differ in letter case or found position, so a tie that lost its order shows up as a mismatch.
 * Ties between single pairs are shown by asking in both directions and expecting false each time.
 * Several lower-cased orderings are run on plain text and again on LowerKey, and both must agree.
 * Path rules are tables of pairs, one for strict order and one for ties.
 */
#include "records/orderings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "test_util.h"

namespace tamsel::records {
namespace {

namespace fs = std::filesystem;

// Sorts a copy with the stable sort and a predicate, as the callers will.
template <class T, class Less>
std::vector<T> sorted(std::vector<T> items, Less less) {
  // `items` is this function's own copy, so a test can sort the same input again by another route.
  // An unstable sort would leave the place of equal elements open and make the expected lists
  // unreliable.
  std::stable_sort(items.begin(), items.end(), less);
  return items;
}

TEST(OrderingsText, TextLessIsByteOrder) {
  // The literal is split after \x89 because a hex escape takes in every hex digit that follows,
  // and the "c" of "clair" is one.
  std::vector<std::string> names{"apple", "Zebra", "app", "\xC3\x89" "clair", "zebra", "", "a-b"};
  // The empty text is a prefix of everything and comes first; "Z" (5A) is below "a" (61), and "-"
  // (2D) is below "p" (70). The byte C3 comes last only because bytes compare as unsigned.
  EXPECT_EQ(sorted(names, text_less),
            (std::vector<std::string>{"", "Zebra", "a-b", "app", "apple", "zebra", "\xC3\x89" "clair"}));
}

// A name, and the position it was found at, so that equal keys show whether they kept order.
struct Named {
  std::string name;
  int found;
  // Equality covers `found` and the exact letter case, so two tied elements in swapped places make
  // the lists differ.
  friend bool operator==(const Named&, const Named&) = default;
};

TEST(OrderingsText, NameLessCiIsLowerCasedOrderAndKeepsTies) {
  // "apple", "Apple" and "APPLE" share one lower-cased key and were found at 1, 3 and 5, the order
  // they must keep.
  const std::vector<Named> found{{"zebra", 0}, {"apple", 1}, {"\xC3\x89" "clair", 2},
                                 {"Apple", 3}, {"b", 4},     {"APPLE", 5}};
  // É lower-cases to C3 A9, after the 7A of z.
  const std::vector<Named> expected{{"apple", 1}, {"Apple", 3}, {"APPLE", 5},
                                    {"b", 4},     {"zebra", 0}, {"\xC3\x89" "clair", 2}};
  EXPECT_EQ(sorted(found, [](const Named& a, const Named& b) { return name_less_ci(a.name, b.name); }),
            expected);
  std::vector<Named> keyed = found;
  // The stated return type makes the lambda hand out a view into the element; without it the
  // lambda would return a copy of the string.
  stable_sort_ci(keyed, [](const Named& n) -> std::string_view { return n.name; });
  EXPECT_EQ(keyed, expected);
}

TEST(OrderingsText, NameLessCiUsesTheFullMapping) {
  // Texts that are equal only under the full mapping: U+0130 -> i + U+0307, final sigma,
  // and an ASCII text against one that needs ICU.
  EXPECT_FALSE(name_less_ci("\xC4\xB0", "i\xCC\x87"));
  // False in this direction as well as the one above is what proves the two texts equal rather
  // than merely ordered the other way.
  EXPECT_FALSE(name_less_ci("i\xCC\x87", "\xC4\xB0"));
  EXPECT_FALSE(name_less_ci("\xCE\x9F\xCE\xA3", "\xCE\xBF\xCF\x82"));  // ΟΣ vs ος
  EXPECT_TRUE(name_less_ci("\xCE\x9F\xCE\xA3", "\xCE\xBF\xCF\x83"));   // ΟΣ (ος) < οσ: ς is CF 82
  EXPECT_TRUE(name_less_ci("I", "\xC4\xB0"));   // "i" is a prefix of "i\u0307"
  EXPECT_TRUE(name_less_ci("Zoo", "\xC3\xA0"));  // z (7A) before à (C3 A0)
  // The same pair through ready-made keys, which must tie just as the plain texts do.
  EXPECT_FALSE(name_less_ci(LowerKey("\xC4\xB0"), LowerKey("i\xCC\x87")));
  EXPECT_TRUE(name_less_ci(LowerKey("B"), LowerKey("c")));
  // Both texts are ASCII, so this pair and the next cover the tie on the bytewise path.
  EXPECT_FALSE(name_less_ci("B", "b"));
  EXPECT_FALSE(name_less_ci("b", "B"));
}

TEST(OrderingsRecords, TagCountsLargerFirstThenTag) {
  using Tag = std::pair<std::string, std::uint64_t>;
  // The count of 5 puts "c" first although its tag is last; only the two counts of 3 are settled
  // by the tag.
  EXPECT_EQ(sorted(std::vector<Tag>{{"b", 3}, {"a", 3}, {"c", 5}},
                   [](const Tag& x, const Tag& y) {
                     return tag_count_less(x.first, x.second, y.first, y.second);
                   }),
            (std::vector<Tag>{{"c", 5}, {"a", 3}, {"b", 3}}));
}

struct Hit {
  unsigned rank;
  std::string title;
  friend bool operator==(const Hit&, const Hit&) = default;
};

TEST(OrderingsRecords, SearchHitsByRankThenLowerCasedTitle) {
  // "b" and "B" have equal rank and equal lower-cased title, so "b" stays ahead as it was built
  // first. The "a" of rank 1 comes last, since rank is compared before title.
  const std::vector<Hit> hits{{0, "b"}, {1, "a"}, {0, "A"}, {0, "B"}};
  const std::vector<Hit> expected{{0, "A"}, {0, "b"}, {0, "B"}, {1, "a"}};
  EXPECT_EQ(sorted(hits, [](const Hit& x, const Hit& y) {
              return search_hit_less(x.rank, x.title, y.rank, y.title);
            }),
            expected);
  // The same order with each title lowered once.
  struct Key {
    unsigned rank;
    LowerKey title;
  };
  std::vector<Hit> keyed = hits;
  // The key carries the rank along with the lowered title, because the predicate sees only keys
  // and never the Hit itself.
  stable_sort_by_key(
      keyed, [](const Hit& h) { return Key{h.rank, LowerKey(h.title)}; },
      [](const Key& x, const Key& y) { return search_hit_less(x.rank, x.title, y.rank, y.title); });
  EXPECT_EQ(keyed, expected);
}

struct VaultNote {
  bool title_match;
  std::uint64_t lines;
  std::string title;
  friend bool operator==(const VaultNote&, const VaultNote&) = default;
};

TEST(OrderingsRecords, VaultNotesTitleMatchThenMoreLinesThenTitle) {
  // One matching line with a title match beats ten without. Among the notes with four lines
  // "alpha" precedes "Zed", which byte order would reverse because "Z" is below "a".
  const std::vector<VaultNote> notes{
      {false, 10, "many"}, {true, 1, "one"}, {true, 4, "Zed"}, {true, 4, "alpha"}, {false, 10, "Aaa"}};
  const std::vector<VaultNote> expected{
      {true, 4, "alpha"}, {true, 4, "Zed"}, {true, 1, "one"}, {false, 10, "Aaa"}, {false, 10, "many"}};
  EXPECT_EQ(sorted(notes,
                   [](const VaultNote& x, const VaultNote& y) {
                     return vault_note_less(x.title_match, x.lines, x.title, y.title_match, y.lines,
                                            y.title);
                   }),
            expected);
  // The second title would sort first here, so the true result shows that the title match is
  // decided before the titles are looked at.
  EXPECT_TRUE(vault_note_less(true, 1, LowerKey("b"), false, 10, LowerKey("a")));
  EXPECT_FALSE(vault_note_less(true, 4, LowerKey("zed"), true, 4, LowerKey("Alpha")));
}

TEST(OrderingsRecords, TaskItemsByLowerCasedRelThenLine) {
  using Item = std::pair<std::string, std::uint64_t>;
  // Each pair of names differs only in case, so the line number decides within it: 1 before 9,
  // then 2 before 5. Byte order would instead have put both capitalized names first.
  const std::vector<Item> items{{"Notes/a.md", 5}, {"notes/a.md", 2}, {"b.md", 9}, {"B.md", 1}};
  const std::vector<Item> expected{{"B.md", 1}, {"b.md", 9}, {"notes/a.md", 2}, {"Notes/a.md", 5}};
  EXPECT_EQ(sorted(items,
                   [](const Item& x, const Item& y) {
                     return task_item_less(x.first, x.second, y.first, y.second);
                   }),
            expected);
  EXPECT_TRUE(task_item_less(LowerKey("notes/a.md"), 2, LowerKey("Notes/a.md"), 5));
  EXPECT_FALSE(task_item_less(LowerKey("Notes/a.md"), 5, LowerKey("notes/a.md"), 2));
}

TEST(OrderingsRecords, NumericOrderings) {
  // Each: two elements, whether the first comes before the second.
  EXPECT_TRUE(newest_first_less(20, 10));
  EXPECT_TRUE(newest_first_less(0, -5));  // signed: a time before the epoch is older
  EXPECT_FALSE(newest_first_less(10, 10));
  // Sizes compare as signed; read as unsigned, -1 would be the largest value and come first.
  EXPECT_TRUE(largest_first_less(7, -1));
  EXPECT_FALSE(largest_first_less(3, 3));
  EXPECT_TRUE(session_less(1, 2));
  // The two ends of the range: a comparison made by subtracting would wrap round here.
  EXPECT_TRUE(session_less(0, UINT64_MAX));
  // The first member settles it, although the second members, 9 and 0, point the other way.
  EXPECT_TRUE(pair_less({1, 9}, {2, 0}));
  EXPECT_TRUE(pair_less({1, 2}, {1, 3}));
  EXPECT_FALSE(pair_less({1, 3}, {1, 3}));
  EXPECT_TRUE(line_hunk_less(3, 9, 4, 4));
  EXPECT_TRUE(line_hunk_less(3, 4, 3, 5));
  EXPECT_FALSE(line_hunk_less(3, 5, 3, 5));

  EXPECT_EQ(sorted(std::vector<std::uint64_t>{10, 40, 25}, link_edit_less),
            (std::vector<std::uint64_t>{40, 25, 10}));
}

TEST(OrderingsFileNames, CaseInsensitiveOverRepairedText) {
  const std::vector<fs::path> names{"b.md", "\xFF" "x", "A.md", "a.md", "\xEF\xBF\xBD" "w"};
  // The ill-formed byte FF reads as U+FFFD, so "\xFF" "x" sorts with the names that begin
  // with U+FFFD, after every ASCII name.
  EXPECT_EQ(sorted(names, file_name_less_ci),
            (std::vector<fs::path>{"A.md", "a.md", "b.md", "\xEF\xBF\xBD" "w", "\xFF" "x"}));
  EXPECT_EQ(file_name_text("\xFF" "x"), "\xEF\xBF\xBD" "x");
  // Both file-name orderings give the same list for these names; the single pairs below are what
  // tell them apart.
  EXPECT_EQ(sorted(names, file_name_less),
            (std::vector<fs::path>{"A.md", "a.md", "b.md", "\xEF\xBF\xBD" "w", "\xFF" "x"}));
  // Raw bytes: FF comes after EF, while its text form U+FFFD ties with EF BF BD.
  EXPECT_TRUE(file_name_less("\xEF\xBF\xBD" "z", "\xFF" "a"));
  // Both names begin with U+FFFD once repaired, so "z" against "a" decides and the answer is the
  // opposite of the raw-byte one above.
  EXPECT_FALSE(file_name_less_ci("\xEF\xBF\xBD" "z", "\xFF" "a"));
  EXPECT_TRUE(file_name_less("B", "a"));
}

// `before` must come strictly ahead of `after`; pairs that tie belong in PathTie.
struct PathCase {
  const char* name;
  const char* before;
  const char* after;
};

class OrderingsPath : public testing::TestWithParam<PathCase> {};

TEST_P(OrderingsPath, ComesFirst) {
  const PathCase& c = GetParam();
  EXPECT_TRUE(path_less(c.before, c.after)) << c.before << " < " << c.after;
  // The reverse must be false too: a predicate true in both directions would break what
  // std::stable_sort requires of it.
  EXPECT_FALSE(path_less(c.after, c.before)) << c.after << " < " << c.before;
}

// Most pairs are chosen so that a simpler rule would fail. "/z" before "a" shows the kind of a
// component outranking its name, and "a/../z" before "a/b" shows ".." being kept and ranked rather
// than resolved away.
INSTANTIATE_TEST_SUITE_P(
    Cases, OrderingsPath,
    testing::Values(PathCase{"ComponentByComponentNotByBytes", "a/b", "a-b"},
                    PathCase{"FewerComponentsFirst", "a", "a/b"},
                    PathCase{"BackslashSeparatesToo", "a\\b", "a-b"},
                    PathCase{"RootBeforeNamed", "/z", "a"},
                    PathCase{"RootBeforeCurrentFolder", "/z", "./a"},
                    PathCase{"CurrentBeforeParentFolder", "./z", "../a"},
                    PathCase{"ParentFolderBeforeNamed", "../z", "a"},
                    PathCase{"ParentFolderFurtherIn", "a/../z", "a/b"},
                    PathCase{"NamedInByteOrder", "B", "a"},
                    PathCase{"DriveLetterIsAName", "C:/z", "D:"},
                    PathCase{"RootBeforeItsChild", "/", "/a"}),
    test::CaseName());

struct PathTie {
  const char* name;
  const char* a;
  const char* b;
};

class OrderingsPathEqual : public testing::TestWithParam<PathTie> {};

// Neither path coming first is how a strict weak order expresses a tie, although the two texts
// differ.
TEST_P(OrderingsPathEqual, IsATie) {
  EXPECT_FALSE(path_less(GetParam().a, GetParam().b));
  EXPECT_FALSE(path_less(GetParam().b, GetParam().a));
}

// In "./." the first dot becomes the current folder and the second is dropped, leaving one
// component as in ".". In "/./a" the root already stands first, so the dot after it does not
// count.
INSTANTIATE_TEST_SUITE_P(Cases, OrderingsPathEqual,
                         testing::Values(PathTie{"RepeatedSeparators", "a//b", "a/b"},
                                         PathTie{"TrailingSeparator", "a/b/", "a/b"},
                                         PathTie{"InnerDot", "a/./b", "a/b"},
                                         PathTie{"DotAfterTheRoot", "/./a", "/a"},
                                         PathTie{"OnlyTheFirstDotCounts", "./.", "."},
                                         PathTie{"MixedSeparators", "a\\/b", "a/b"},
                                         PathTie{"RepeatedLeadingSeparator", "//a", "/a"}),
                         test::CaseName());

TEST(OrderingsBackup, LaterArchivesFirst) {
  using T = BackupArchiveTime;
  const T may1_0900{2024, 5, 1, 9 * 3600, 0};
  const T may3_0800{2024, 5, 3, 8 * 3600, 0};
  // 3 May at 08:00 is 28800 seconds into its day against 32400 for 1 May at 09:00, so the day has
  // to be compared before the time.
  EXPECT_EQ(sorted(std::vector<T>{may1_0900, may3_0800}, backup_archive_less)[0].day, 3u);
  EXPECT_TRUE(backup_archive_less(may3_0800, may1_0900));  // date before time of day
  EXPECT_TRUE(backup_archive_less({2024, 5, 1, 9 * 3600 + 60, 0}, may1_0900));
  EXPECT_TRUE(backup_archive_less({2024, 5, 1, 9 * 3600, 1}, may1_0900));  // fraction last
  // Each field after the year favours the 2024 time, down to the last nanosecond, and the year
  // still decides.
  EXPECT_TRUE(backup_archive_less({2025, 1, 1, 0, 0}, {2024, 12, 31, 86399, 999'999'999}));
  EXPECT_FALSE(backup_archive_less(may1_0900, may1_0900));
}

TEST(OrderingsSort, EmptyAndSingleListsComeBackUnchanged) {
  // Lists of fewer than two elements return from stable_sort_by_key before a key is made.
  std::vector<Named> empty;
  stable_sort_ci(empty, [](const Named& n) -> std::string_view { return n.name; });
  EXPECT_TRUE(empty.empty());
  std::vector<Named> one{{"Only", 0}};
  stable_sort_ci(one, [](const Named& n) -> std::string_view { return n.name; });
  EXPECT_EQ(one, (std::vector<Named>{{"Only", 0}}));
  EXPECT_TRUE(sorted(std::vector<std::string>{}, text_less).empty());
}

TEST(OrderingsSort, KeyedSortMovesElementsAndTakesOwnedTexts) {
  // Move-only elements, and a key function that returns a temporary string.
  std::vector<std::unique_ptr<fs::path>> entries;
  // unique_ptr cannot be copied, so this test compiles only while the keyed sort moves its
  // elements.
  for (const char* name : {"b", "\xFF", "A", "a"}) entries.push_back(std::make_unique<fs::path>(name));
  // The temporary string lasts until LowerKey has made its own lowered copy, so a key function may
  // return text by value.
  stable_sort_ci(entries, [](const std::unique_ptr<fs::path>& p) { return file_name_text(*p); });
  std::vector<std::string> names;
  for (const auto& p : entries) names.push_back(p->native());
  // "A" stays ahead of "a" as it was listed first. The last name still holds the raw byte FF:
  // repairing affects the sort key, not the element.
  EXPECT_EQ(names, (std::vector<std::string>{"A", "a", "b", "\xFF"}));
}

}  // namespace
}  // namespace tamsel::records
