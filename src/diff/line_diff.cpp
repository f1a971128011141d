/*
 * Turns two texts into an edit script and prints that script as hunks. The equal lines at both
 * ends are set aside first, so the quadratic table covers just the changed middle. The table is
 * filled from the last lines backwards, which lets edit_script walk it forwards and decide each
 * step from two neighbouring cells. The printing step then marks which operations to show and
 * keeps running line counts for the hunk headers.
 */
#include "diff/line_diff.h"

#include <algorithm>
#include <unordered_map>

#include "base/text.h"

namespace tamsel {

CommonEnds common_ends(std::span<const std::string_view> a, std::span<const std::string_view> b) {
  CommonEnds ends;
  const std::size_t shorter = std::min(a.size(), b.size());
  while (ends.prefix < shorter && a[ends.prefix] == b[ends.prefix]) ++ends.prefix;
  // Limits the suffix to lines the prefix has not claimed: for "x","x" against "x" the prefix is 1
  // and room is 0, so the single "x" is not counted twice.
  const std::size_t room = shorter - ends.prefix;
  while (ends.suffix < room && a[a.size() - 1 - ends.suffix] == b[b.size() - 1 - ends.suffix]) ++ends.suffix;
  return ends;
}

std::optional<LcsTable> LcsTable::build(std::span<const std::string_view> a, std::span<const std::string_view> b) {
  const std::uint64_t m = a.size();
  const std::uint64_t n = b.size();
  // Dividing avoids multiplying two sizes that could overflow. With m = 2001 the quotient is 1999,
  // so n = 2000 is refused; with m = 2000 it is 2000 and n = 2000 passes.
  if (m != 0 && n > kMaxCells / m) return std::nullopt;

  LcsTable table;
  // With one side empty the walks never look into the table.
  if (a.empty() || b.empty()) return table;

  // Equal lines get equal ids, so the fill compares integers instead of texts.
  std::unordered_map<std::string_view, std::uint32_t> ids;
  ids.reserve(a.size() + b.size());
  auto id_of = [&ids](std::string_view line) {
    // The size is read before the insertion, so a new line takes the next free number, while a
    // repeated one keeps its first id.
    return ids.try_emplace(line, static_cast<std::uint32_t>(ids.size())).first->second;
  };
  table.a_ids_.reserve(a.size());
  for (std::string_view line : a) table.a_ids_.push_back(id_of(line));
  table.b_ids_.reserve(b.size());
  for (std::string_view line : b) table.b_ids_.push_back(id_of(line));

  // Row-major, one row per line of a plus the zero row; every cell is written below, so
  // the buffer needs no clearing first.
  const std::size_t width = b.size() + 1;
  table.width_ = width;
  table.cells_ = std::make_unique_for_overwrite<std::uint32_t[]>((a.size() + 1) * width);
  std::uint32_t* cells = table.cells_.get();
  std::fill_n(cells + a.size() * width, width, 0u);
  // Runs bottom up and right to left because a cell needs the row below and the cell to its right.
  // For a = x,y and b = y, the cell (1,0) matches and becomes 0 + 1, then (0,0) takes max(1, 0) =
  // 1.
  for (std::size_t i = a.size(); i-- > 0;) {
    std::uint32_t* row = cells + i * width;
    const std::uint32_t* below = row + width;
    const std::uint32_t id = table.a_ids_[i];
    row[b.size()] = 0;
    for (std::size_t j = b.size(); j-- > 0;) {
      row[j] = id == table.b_ids_[j] ? below[j + 1] + 1 : std::max(below[j], row[j + 1]);
    }
  }
  return table;
}

std::vector<DiffLine> edit_script(std::string_view old_text, std::string_view new_text) {
  const std::vector<std::string_view> old_lines = text::split_at_newlines(old_text);
  const std::vector<std::string_view> new_lines = text::split_at_newlines(new_text);
  const CommonEnds ends = common_ends(old_lines, new_lines);
  const std::span<const std::string_view> a =
      std::span(old_lines).subspan(ends.prefix, old_lines.size() - ends.prefix - ends.suffix);
  const std::span<const std::string_view> b =
      std::span(new_lines).subspan(ends.prefix, new_lines.size() - ends.prefix - ends.suffix);

  std::vector<DiffLine> script;
  // The longest possible script, with nothing matched in the middle, so the vector never regrows.
  script.reserve(old_lines.size() + b.size());
  for (std::size_t k = 0; k < ends.prefix; ++k) script.push_back({DiffOp::Equal, old_lines[k]});

  const std::optional<LcsTable> table = LcsTable::build(a, b);
  if (!table) {
    for (std::string_view line : a) script.push_back({DiffOp::Delete, line});
    for (std::string_view line : b) script.push_back({DiffOp::Insert, line});
  } else {
    std::size_t i = 0;
    std::size_t j = 0;
    // Both tests of j come before the table reads, so an empty b never reaches the table, and an
    // empty a skips the loop.
    while (i < a.size()) {
      if (j < b.size() && table->same(i, j)) {
        script.push_back({DiffOp::Equal, a[i++]});
        ++j;
      } else if (j == b.size() || table->at(i + 1, j) >= table->at(i, j + 1)) {
        script.push_back({DiffOp::Delete, a[i++]});
      } else {
        script.push_back({DiffOp::Insert, b[j++]});
      }
    }
    while (j < b.size()) script.push_back({DiffOp::Insert, b[j++]});
  }

  for (std::size_t k = old_lines.size() - ends.suffix; k < old_lines.size(); ++k) {
    script.push_back({DiffOp::Equal, old_lines[k]});
  }
  return script;
}

std::vector<bool> context_marks(std::span<const DiffLine> script) {
  std::vector<bool> shown(script.size(), false);
  for (std::size_t k = 0; k < script.size(); ++k) {
    if (script[k].op == DiffOp::Equal) continue;
    // k is unsigned, so k - 2 would wrap around for the first two operations.
    const std::size_t from = k < 2 ? 0 : k - 2;
    const std::size_t to = std::min(script.size(), k + 3);
    for (std::size_t s = from; s < to; ++s) shown[s] = true;
  }
  return shown;
}

std::string unified_diff(std::string_view old_text, std::string_view new_text) {
  if (old_text == new_text) return {};
  const std::vector<DiffLine> script = edit_script(old_text, new_text);
  const std::vector<bool> shown = context_marks(script);

  std::string out;
  std::size_t old_line = 0;
  std::size_t new_line = 0;
  std::size_t k = 0;
  while (k < script.size()) {
    // A hidden operation is an Equal one, since context_marks flags every change itself, so both
    // counts advance here.
    if (!shown[k]) {
      if (script[k].op != DiffOp::Insert) ++old_line;
      if (script[k].op != DiffOp::Delete) ++new_line;
      ++k;
      continue;
    }
    // The run is measured before printing because the header needs both counts ahead of its lines.
    std::size_t end = k;
    std::size_t old_count = 0;
    std::size_t new_count = 0;
    while (end < script.size() && shown[end]) {
      if (script[end].op != DiffOp::Insert) ++old_count;
      if (script[end].op != DiffOp::Delete) ++new_count;
      ++end;
    }
    out += "@@ -" + std::to_string(old_line + 1) + ',' + std::to_string(old_count) + " +" +
           std::to_string(new_line + 1) + ',' + std::to_string(new_count) + " @@\n";
    for (; k < end; ++k) {
      out += script[k].op == DiffOp::Equal ? ' ' : script[k].op == DiffOp::Delete ? '-' : '+';
      out += script[k].text;
      out += '\n';
    }
    // Moves past the whole hunk. Starting from 4 and 4, a hunk of 4 old and 5 new lines leaves 8
    // and 9; three hidden lines later the next header reads -12 and +13.
    old_line += old_count;
    new_line += new_count;
  }
  return out;
}

}  // namespace tamsel
