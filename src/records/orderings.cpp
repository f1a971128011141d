/*
 * Decides which of two elements comes first, working only on keys the caller has already taken out
 * of its records. Texts end in one of two comparisons: byte order through text_less, or
 * compare_ci, which lower-cases on the spot for string views and reads the finished text of a
 * LowerKey. An ordering with several keys goes on to the next key only while the earlier ones are
 * equal, and the multi-key orderings offered for both text forms share one template, so the two
 * forms cannot drift apart. Paths are first split into ranked components, then compared pair by
 * pair.
 */
#include "records/orderings.h"

#include <compare>
#include <tuple>

#include "base/text.h"
#include "base/unicode.h"

namespace tamsel::records {

namespace {

// Three-way comparison under the lower-cased order. Two ASCII texts, the common case of
// names and titles, compare without building lower-cased copies.
std::strong_ordering compare_ci(std::string_view a, std::string_view b) {
  // Both texts must be ASCII for the bytewise path: one non-ASCII text sends the pair to the full
  // mapping below. The two paths have to agree on ASCII, or a list mixing both kinds of text would
  // have no consistent order.
  if (unicode::is_ascii(a) && unicode::is_ascii(b)) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
      const auto x = static_cast<unsigned char>(text::ascii_lower(a[i]));
      const auto y = static_cast<unsigned char>(text::ascii_lower(b[i]));
      // The lowered bytes decide, not the original ones: "Z" against "_" compares 7A with 5F and
      // comes after, although the raw 5A would come before.
      if (x != y) return x <=> y;
    }
    // With all common bytes equal the shorter text comes first: "app" before "Apple", 3 against 5.
    return a.size() <=> b.size();
  }
  // The full mapping can change a text's length (U+0130 takes two bytes, its lower-cased form
  // three), so whole copies are compared instead of walking both texts in step.
  return unicode::to_lower(a) <=> unicode::to_lower(b);
}

// Sharing the name compare_ci lets the templates below serve string views and ready-made keys
// alike.
std::strong_ordering compare_ci(const LowerKey& a, const LowerKey& b) {
  return a.text() <=> b.text();
}

// --- Path components ---

enum class ComponentKind : std::uint8_t { Root, CurrentFolder, ParentFolder, Named };

// `name` points into the path text given to components(), so that text must outlive the component.
struct Component {
  ComponentKind kind;
  std::string_view name;  // Named only
};

bool is_separator(char c) { return c == '/' || c == '\\'; }

// Splits without resolving anything: "/a//./b/" gives root, "a", "b", and "a/../b" keeps all three
// components. An empty path gives an empty list, which path_less puts before every non-empty one.
std::vector<Component> components(std::string_view path) {
  std::vector<Component> out;
  std::size_t pos = 0;
  auto skip_separators = [&] {
    while (pos < path.size() && is_separator(path[pos])) ++pos;
  };
  const bool rooted = !path.empty() && is_separator(path[0]);
  if (rooted) {
    out.push_back({ComponentKind::Root, {}});
    // A whole run of leading separators makes one root, so "//a" and "/a" split alike.
    skip_separators();
  }
  bool first = true;
  while (pos < path.size()) {
    // `pos` is on a non-separator here, so each part has at least one byte and the loop moves
    // forward.
    std::size_t end = pos;
    while (end < path.size() && !is_separator(path[end])) ++end;
    const std::string_view part = path.substr(pos, end - pos);
    if (part == ".") {
      // "." counts only as the first component of a relative path ("./a").
      if (first && !rooted) out.push_back({ComponentKind::CurrentFolder, {}});
    } else if (part == "..") {
      out.push_back({ComponentKind::ParentFolder, {}});
    } else {
      out.push_back({ComponentKind::Named, part});
    }
    // Cleared after a dropped "." as well, so only the very first part can count as the current
    // folder.
    first = false;
    pos = end;
    skip_separators();
  }
  return out;
}

}  // namespace

LowerKey::LowerKey(std::string_view text) : lowered_(unicode::to_lower(text)) {}

// --- Texts ---

bool text_less(std::string_view a, std::string_view b) {
  // char_traits<char> compares as unsigned char: this is byte order.
  return a < b;
}

bool name_less_ci(std::string_view a, std::string_view b) { return compare_ci(a, b) < 0; }
bool name_less_ci(const LowerKey& a, const LowerKey& b) { return compare_ci(a, b) < 0; }

// --- Records by their keys ---

bool tag_count_less(std::string_view tag_a, std::uint64_t count_a, std::string_view tag_b,
                    std::uint64_t count_b) {
  if (count_a != count_b) return count_a > count_b;
  return text_less(tag_a, tag_b);
}

// The comparison is strict: equal times give false both ways, which a stable sort needs to leave
// them in place.
bool newest_first_less(std::int64_t at_ms_a, std::int64_t at_ms_b) { return at_ms_a > at_ms_b; }

bool largest_first_less(std::int64_t size_a, std::int64_t size_b) { return size_a > size_b; }

namespace {

template <class Text>
bool search_hit_less_by(unsigned rank_a, const Text& title_a, unsigned rank_b, const Text& title_b) {
  if (rank_a != rank_b) return rank_a < rank_b;
  return compare_ci(title_a, title_b) < 0;
}

template <class Text>
bool vault_note_less_by(bool match_a, std::uint64_t lines_a, const Text& title_a, bool match_b,
                        std::uint64_t lines_b, const Text& title_b) {
  if (match_a != match_b) return match_a;
  if (lines_a != lines_b) return lines_a > lines_b;
  return compare_ci(title_a, title_b) < 0;
}

template <class Text>
bool task_item_less_by(const Text& rel_a, std::uint64_t line_a, const Text& rel_b,
                       std::uint64_t line_b) {
  // One three-way result answers both "equal" and "less", so plain texts are lower-cased once per
  // call rather than twice.
  const std::strong_ordering rel = compare_ci(rel_a, rel_b);
  if (rel != 0) return rel < 0;
  return line_a < line_b;
}

}  // namespace

bool search_hit_less(unsigned rank_a, std::string_view title_a, unsigned rank_b,
                     std::string_view title_b) {
  return search_hit_less_by(rank_a, title_a, rank_b, title_b);
}
bool search_hit_less(unsigned rank_a, const LowerKey& title_a, unsigned rank_b,
                     const LowerKey& title_b) {
  return search_hit_less_by(rank_a, title_a, rank_b, title_b);
}

bool vault_note_less(bool title_match_a, std::uint64_t matching_lines_a, std::string_view title_a,
                     bool title_match_b, std::uint64_t matching_lines_b, std::string_view title_b) {
  return vault_note_less_by(title_match_a, matching_lines_a, title_a, title_match_b,
                            matching_lines_b, title_b);
}
bool vault_note_less(bool title_match_a, std::uint64_t matching_lines_a, const LowerKey& title_a,
                     bool title_match_b, std::uint64_t matching_lines_b, const LowerKey& title_b) {
  return vault_note_less_by(title_match_a, matching_lines_a, title_a, title_match_b,
                            matching_lines_b, title_b);
}

bool pair_less(std::pair<std::uint64_t, std::uint64_t> a, std::pair<std::uint64_t, std::uint64_t> b) {
  return a < b;
}

bool task_item_less(std::string_view rel_a, std::uint64_t line_a, std::string_view rel_b,
                    std::uint64_t line_b) {
  return task_item_less_by(rel_a, line_a, rel_b, line_b);
}
bool task_item_less(const LowerKey& rel_a, std::uint64_t line_a, const LowerKey& rel_b,
                    std::uint64_t line_b) {
  return task_item_less_by(rel_a, line_a, rel_b, line_b);
}

bool line_hunk_less(std::uint64_t start_a, std::uint64_t end_a, std::uint64_t start_b,
                    std::uint64_t end_b) {
  return std::tie(start_a, end_a) < std::tie(start_b, end_b);
}

bool link_edit_less(std::uint64_t start_a, std::uint64_t start_b) { return start_a > start_b; }

bool session_less(std::uint64_t started_ms_a, std::uint64_t started_ms_b) {
  return started_ms_a < started_ms_b;
}

// --- File names and paths ---

std::string file_name_text(const std::filesystem::path& name) {
  return unicode::repair_utf8(name.native());
}

bool file_name_less_ci(const std::filesystem::path& a, const std::filesystem::path& b) {
  // The LowerKey constructor is explicit, so these temporary strings pick the string_view
  // overload; they live until the call returns.
  return name_less_ci(file_name_text(a), file_name_text(b));
}

bool file_name_less(const std::filesystem::path& a, const std::filesystem::path& b) {
  // A Linux name is its bytes, whether or not they are UTF-8.
  return text_less(a.native(), b.native());
}

// "a/b" comes before "a-b" because "a" is a prefix of "a-b"; comparing whole texts would reverse
// them, as "-" (2D) is below "/" (2F).
bool path_less(const std::filesystem::path& a, const std::filesystem::path& b) {
  const std::vector<Component> left = components(a.native());
  const std::vector<Component> right = components(b.native());
  const std::size_t common = std::min(left.size(), right.size());
  for (std::size_t i = 0; i < common; ++i) {
    const Component& x = left[i];
    const Component& y = right[i];
    // The order of the enumerators in ComponentKind is the ranking, so reordering them changes how
    // paths sort.
    if (x.kind != y.kind) return x.kind < y.kind;
    if (x.kind == ComponentKind::Named && x.name != y.name) return text_less(x.name, y.name);
  }
  // Equal counts give false both ways, which makes "a//b" and "a/b" a tie.
  return left.size() < right.size();
}

// --- Backup archives ---

bool backup_archive_less(const BackupArchiveTime& a, const BackupArchiveTime& b) {
  // Fields run from coarsest to finest, and the ">" turns the usual order round so that the later
  // time comes first.
  return std::tie(a.year, a.month, a.day, a.seconds_of_day, a.nanoseconds) >
         std::tie(b.year, b.month, b.day, b.seconds_of_day, b.nanoseconds);
}

}  // namespace tamsel::records
