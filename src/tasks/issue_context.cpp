/*
 * Reads the lines around a given line of a note and writes a range of lines back. Lines count from
 * 0 and a range's end is exclusive in both directions. The reader returns the note's revision with
 * the text, and the writer checks an expected revision before it changes anything, then returns
 * the new one.
 */
#include "tasks/issue_context.h"

#include <algorithm>
#include <span>
#include <vector>

#include "base/text.h"
#include "markdown/sections.h"
#include "vault_store/notes.h"
#include "vault_store/rev.h"

namespace tamsel {
namespace {

constexpr std::uint64_t kLinesBefore = 80;
constexpr std::uint64_t kLinesAfter = 161;  // the end lies at most this far after the line

}  // namespace

Result<IssueContext> read_issue_context(const std::filesystem::path& root, std::string_view rel,
                                        std::uint64_t line) {
  auto text = vault_store::vault_read_note(root, rel);
  if (!text) return fail(text.error());
  const std::vector<std::string_view> lines = split_note_lines(*text);
  const std::uint64_t n = lines.size();
  // A line past the end falls back to the last one: 50 in a note of 10 lines becomes 9. The
  // result's line field still carries the number asked for.
  const std::uint64_t anchor = std::min<std::uint64_t>(line, n - 1);
  const std::vector<OutlineHeading> outline = parse_outline(*text);

  // The innermost section holding the anchor is the last heading in the outline whose
  // section contains it.
  const OutlineHeading* holder = nullptr;
  for (const OutlineHeading& h : outline) {
    if (h.line <= anchor && anchor < h.line + h.lines) holder = &h;
  }

  IssueContext out;
  std::uint64_t region_start = 0;
  std::uint64_t region_end = n;
  if (holder) {
    region_start = holder->line;
    region_end = holder->line + holder->lines;
    out.heading = holder->title;
  } else {
    // Outside every section the region stops at the next heading, or at the note's end if none
    // follows.
    for (const OutlineHeading& h : outline) {
      if (h.line > anchor) {
        region_end = h.line;
        break;
      }
    }
    // Front matter is left out unless the anchor lies in it: with the closing line at 4, anchor 9
    // starts at 5 but anchor 2 starts at 2.
    if (auto closing = front_matter_end(lines)) region_start = std::min<std::uint64_t>(*closing + 1, anchor);
  }
  // The test avoids unsigned wrap-around near the top. Anchor 200 in a section from 100 to 500
  // gives 120 to 361.
  out.start = std::max(region_start, anchor >= kLinesBefore ? anchor - kLinesBefore : 0);
  out.end = std::min(anchor + kLinesAfter, region_end);
  out.line = line;
  out.text = text::join_lines(std::span(lines).subspan(out.start, out.end - out.start));
  out.rev = vault_store::note_rev(*text);
  return out;
}

Result<std::string> write_note_range(const std::filesystem::path& root, std::string_view rel, std::uint64_t start,
                                     std::uint64_t end, std::optional<std::string_view> expected_rev,
                                     std::string_view content, const platform::Clock& clock) {
  std::string written;
  auto w = vault_store::vault_edit_note(
      root, rel,
      [&](std::string_view current) -> Result<std::optional<std::string>> {
        // Checked inside the edit, against the same text that is about to be changed.
        if (auto ok = vault_store::check_rev(rel, current, expected_rev); !ok) return fail(ok.error());

        const bool final_newline = current.ends_with('\n');
        const std::vector<std::string_view> lines = split_note_lines(current);
        // Must precede the iterator arithmetic below. Equal start and end pass and insert without
        // removing a line.
        if (start > end || end > lines.size()) return fail(AppError::invalid_input("the range is outside the note"));

        std::vector<std::string_view> replaced(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(start));
        for (std::string_view line : text::split_at_newlines(content)) replaced.push_back(line);
        replaced.insert(replaced.end(), lines.begin() + static_cast<std::ptrdiff_t>(end), lines.end());

        written = text::join_lines(replaced);
        if (final_newline) written += '\n';
        return written;
      },
      vault_store::WriteOrigin{}, clock);
  if (!w) return fail(w.error());
  return vault_store::note_rev(written);
}

}  // namespace tamsel
