// Line diffs: what changed from an old text to a new one, as a unified diff with two lines
// of context and no file header, so that an agent can be shown what an edit does. Pure
// functions of the texts; nothing is read or written.
//
// Texts are cut into lines by text::split_at_newlines (base/text.h): the "\n" belongs to no
// line, a "\r" before it stays on its line, a text ending in "\n" has an empty last line,
// and joining the lines with "\n" gives the text back byte for byte.
//
// The pieces the three-way merge (merge3) shares are offered here too: the trimming of the
// common first and last lines, and the table of common subsequence lengths that both
// comparisons walk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tamsel {

// The number of equal lines at the start (prefix) and at the end (suffix) of two line
// lists; the suffix never reaches into the prefix.
struct CommonEnds {
  std::size_t prefix = 0;
  std::size_t suffix = 0;
};
CommonEnds common_ends(std::span<const std::string_view> a, std::span<const std::string_view> b);

// The lengths of the longest common subsequences of the suffixes of two line lists:
// at(i, j) for a[i..] and b[j..], so at(len a, j) and at(i, len b) are 0. Lines are
// compared byte for byte (through small ids, so a cell costs no string comparison). When
// either list is empty no cell is ever needed and none is built: at() and same() are not
// to be called then.
class LcsTable {
 public:
  // The most cells (len a times len b) a table may cover: 16 MB of counters for two
  // middles of 2,000 lines.
  static constexpr std::uint64_t kMaxCells = 4'000'000;

  // None when len a times len b exceeds kMaxCells; the lines must outlive the table.
  static std::optional<LcsTable> build(std::span<const std::string_view> a, std::span<const std::string_view> b);

  bool same(std::size_t i, std::size_t j) const { return a_ids_[i] == b_ids_[j]; }
  std::uint32_t at(std::size_t i, std::size_t j) const { return cells_[i * width_ + j]; }

 private:
  LcsTable() = default;

  std::vector<std::uint32_t> a_ids_;
  std::vector<std::uint32_t> b_ids_;
  std::size_t width_ = 0;  // len b + 1
  std::unique_ptr<std::uint32_t[]> cells_;
};

enum class DiffOp : std::uint8_t { Equal, Delete, Insert };

// One operation of an edit script; `text` views the old text for Equal and Delete, the new
// text for Insert.
struct DiffLine {
  DiffOp op = DiffOp::Equal;
  std::string_view text;
  friend bool operator==(const DiffLine&, const DiffLine&) = default;
};

// The operations that turn the old text's lines into the new text's, in order. Where the
// longest common subsequence leaves a choice, deletions come first. When the changed
// middles (after the common first and last lines) exceed LcsTable::kMaxCells, the middle
// is one block of deletions followed by one of insertions.
std::vector<DiffLine> edit_script(std::string_view old_text, std::string_view new_text);

// One flag per operation: shown when a Delete or Insert lies at most two operations away
// (itself included), so each change keeps up to two equal lines on either side.
std::vector<bool> context_marks(std::span<const DiffLine> script);

// The hunks of the change, each "@@ -{old start},{old count} +{new start},{new count} @@"
// followed by its lines with the prefix " ", "-" or "+"; every line ends in "\n". Equal
// texts give "".
std::string unified_diff(std::string_view old_text, std::string_view new_text);

}  // namespace tamsel
