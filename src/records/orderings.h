// The named orderings of the lists the back end returns or works through.
//
// Each ordering is a strict weak order over the keys of two elements, true when the first
// comes before the second; lists are sorted with a stable sort, so elements with equal keys
// keep the order in which the list was built. Texts compare in one of two ways:
//   byte order        - unsigned UTF-8 bytes, a prefix first (the order of code points);
//   lower-cased order - both texts lower-cased (full Unicode mapping), then byte order.
// The lower-cased orderings lower-case inside each comparison; to do it once per element,
// build a LowerKey for each element and use the overloads that take it, most easily with
// stable_sort_ci or stable_sort_by_key below. Both give the same order.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace tamsel::records {

// The lower-cased form of a text, made once; keys compare in byte order.
class LowerKey {
 public:
  LowerKey() = default;
  explicit LowerKey(std::string_view text);
  const std::string& text() const { return lowered_; }

 private:
  std::string lowered_;
};

// --- Texts ------------------------------------------------------------------------------

// Byte order: template names, tagged notes, agent names, graph nodes and rewritten notes by
// `rel`, moved notes by `from`.
bool text_less(std::string_view a, std::string_view b);
// Lower-cased order: note-tree entries by `name`, backlinks and mentions by `title`.
bool name_less_ci(std::string_view a, std::string_view b);
bool name_less_ci(const LowerKey& a, const LowerKey& b);

// --- Records by their keys ------------------------------------------------------------------

// Larger count first, then the tag in byte order.
bool tag_count_less(std::string_view tag_a, std::uint64_t count_a, std::string_view tag_b,
                    std::uint64_t count_b);
// Later time first (history snapshots, latest agent writes by `at`).
bool newest_first_less(std::int64_t at_ms_a, std::int64_t at_ms_b);
// Larger `size` first (unused assets).
bool largest_first_less(std::int64_t size_a, std::int64_t size_b);
// Smaller rank first, then the title in lower-cased order (quick note search).
bool search_hit_less(unsigned rank_a, std::string_view title_a, unsigned rank_b,
                     std::string_view title_b);
bool search_hit_less(unsigned rank_a, const LowerKey& title_a, unsigned rank_b,
                     const LowerKey& title_b);
// Title matched first, then more matching lines first, then the title in lower-cased order
// (notes of a vault search).
bool vault_note_less(bool title_match_a, std::uint64_t matching_lines_a, std::string_view title_a,
                     bool title_match_b, std::uint64_t matching_lines_b, std::string_view title_b);
bool vault_note_less(bool title_match_a, std::uint64_t matching_lines_a, const LowerKey& title_a,
                     bool title_match_b, std::uint64_t matching_lines_b, const LowerKey& title_b);
// First member, then second member, both smaller first (match ranges in a line).
bool pair_less(std::pair<std::uint64_t, std::uint64_t> a, std::pair<std::uint64_t, std::uint64_t> b);
// `rel` in lower-cased order, then the smaller `line` first (open task items).
bool task_item_less(std::string_view rel_a, std::uint64_t line_a, std::string_view rel_b,
                    std::uint64_t line_b);
bool task_item_less(const LowerKey& rel_a, std::uint64_t line_a, const LowerKey& rel_b,
                    std::uint64_t line_b);
// Smaller `start`, then smaller `end` first (hunks of a three-way merge).
bool line_hunk_less(std::uint64_t start_a, std::uint64_t end_a, std::uint64_t start_b,
                    std::uint64_t end_b);
// Larger start position first, so the edits of a note apply from its end backwards.
bool link_edit_less(std::uint64_t start_a, std::uint64_t start_b);
// Earlier `startedMs` first (live agent sessions).
bool session_less(std::uint64_t started_ms_a, std::uint64_t started_ms_b);

// --- File names and paths -------------------------------------------------------------------

// A file name (one component) as text, each ill-formed part of its bytes replaced by U+FFFD.
std::string file_name_text(const std::filesystem::path& name);
// File names in lower-cased order of file_name_text (folder entries for project discovery).
// With precomputed keys: LowerKey(file_name_text(name)).
bool file_name_less_ci(const std::filesystem::path& a, const std::filesystem::path& b);
// File names in byte order of their bytes (folder entries written into a backup archive).
bool file_name_less(const std::filesystem::path& a, const std::filesystem::path& b);

// Paths component by component (files and folders found for an import). "/" and "\" both
// separate; repeated separators, a trailing one and "." after the first component do not
// count. Components of different kinds rank root, current folder ("."), parent folder
// (".."), named; named ones compare in byte order; with all pairs equal, fewer components
// first, so "a/b" < "a-b" and "a" < "a/b". There is no drive or share prefix on this
// platform: "C:" is an ordinary named component, as a Linux file may be called that (the
// program refuses a vault path that begins with one before any ordering sees it).
bool path_less(const std::filesystem::path& a, const std::filesystem::path& b);

// --- Backup archives ------------------------------------------------------------------------

// The date and time read from a backup archive's name.
struct BackupArchiveTime {
  std::int32_t year = 0;
  std::uint32_t month = 0;           // 1..12
  std::uint32_t day = 0;             // 1..31
  std::uint32_t seconds_of_day = 0;  // 0..86399
  std::uint32_t nanoseconds = 0;     // the fraction of the second
};
// Later first: by date, then time of day, then fraction of the second.
bool backup_archive_less(const BackupArchiveTime& a, const BackupArchiveTime& b);

// --- Sorting with keys made once ------------------------------------------------------------

// Stable-sorts `items` by `less` over keys that `key_of` makes once for each element (a
// LowerKey, or a small struct or tuple holding one). Elements with equal keys keep their order.
template <class T, class KeyOf, class Less>
void stable_sort_by_key(std::vector<T>& items, KeyOf key_of, Less less) {
  if (items.size() < 2) return;
  using Key = std::decay_t<std::invoke_result_t<KeyOf&, const T&>>;
  std::vector<std::pair<Key, std::size_t>> keyed;
  keyed.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) keyed.emplace_back(key_of(items[i]), i);
  std::stable_sort(keyed.begin(), keyed.end(),
                   [&less](const auto& a, const auto& b) { return less(a.first, b.first); });
  std::vector<T> sorted;
  sorted.reserve(items.size());
  for (auto& entry : keyed) sorted.push_back(std::move(items[entry.second]));
  items = std::move(sorted);
}

// Stable-sorts `items` by name_less_ci of the text `text_of` gives for each element (a
// string or string_view), lower-casing each element's text once.
template <class T, class TextOf>
void stable_sort_ci(std::vector<T>& items, TextOf text_of) {
  stable_sort_by_key(
      items, [&text_of](const T& item) { return LowerKey(text_of(item)); },
      [](const LowerKey& a, const LowerKey& b) { return name_less_ci(a, b); });
}

}  // namespace tamsel::records
