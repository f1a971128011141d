/*
 * Moves an issue's lines within a note, or removes the plain lines under it. Both functions hand a
 * lambda to edit_note_lines, which gives it the note as lines and writes them back only when it
 * returns true; false or an error leaves the note as it was. Each lambda first checks the
 * addressed line against the text the caller saw, and then takes the extent of the block from
 * issue_block_end, which needs a valid index.
 */
#include "tasks/issue_move.h"

#include <iterator>
#include <string>
#include <vector>

#include "tasks/issues.h"

namespace tamsel {

Result<void> move_issue_block(const std::filesystem::path& root, std::string_view rel, std::uint64_t line,
                              std::string_view expected, std::uint64_t target_line,
                              std::string_view expected_target, bool after, const vault_store::WriteOrigin& origin,
                              const platform::Clock& clock) {
  return edit_note_lines(
      root, rel,
      [&](std::vector<std::string>& lines) -> Result<bool> {
        auto moved = check_issue_line(lines, line, expected);
        if (!moved) return fail(moved.error());
        auto target = check_issue_line(lines, target_line, expected_target);
        if (!target) return fail(target.error());
        if (moved->indent != target->indent) return fail(AppError::invalid_input("tasks are nested differently"));

        const std::size_t begin = line;
        const std::size_t end = issue_block_end(lines, begin);
        // A block holds only lines indented deeper than its first, and the indents were just found
        // equal, so the only target that can match here is the issue itself. A sub-task of the
        // moved issue is already refused by the indent check.
        if (target_line >= begin && target_line < end) {
          return fail(AppError::invalid_input("cannot move a task into itself"));
        }
        std::size_t at = after ? issue_block_end(lines, target_line) : target_line;
        // The block already stands there: `at == begin` means it directly follows the target's
        // block, and `at == end` means the target directly follows it.
        if (at == begin || at == end) return false;

        std::vector<std::string> block(std::make_move_iterator(lines.begin() + static_cast<std::ptrdiff_t>(begin)),
                                       std::make_move_iterator(lines.begin() + static_cast<std::ptrdiff_t>(end)));
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(begin),
                    lines.begin() + static_cast<std::ptrdiff_t>(end));
        if (at > begin) at -= block.size();
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(block.begin()),
                     std::make_move_iterator(block.end()));
        return true;
      },
      origin, clock);
}

Result<std::uint64_t> strip_issue_notes(const std::filesystem::path& root, std::string_view rel,
                                        std::uint64_t line, std::string_view expected,
                                        const platform::Clock& clock) {
  // Lives outside the lambda because edit_note_lines only reports success or failure, not the
  // count.
  std::uint64_t removed = 0;
  auto written = edit_note_lines(
      root, rel,
      [&](std::vector<std::string>& lines) -> Result<bool> {
        auto task = check_issue_line(lines, line, expected);
        if (!task) return fail(task.error());

        const std::size_t end = issue_block_end(lines, line);
        // Lines are marked first and dropped afterwards, so the indexes that issue_block_end works
        // with stay valid during the scan.
        std::vector<bool> remove(lines.size(), false);
        for (std::size_t i = line + 1; i < end;) {
          if (parse_task_line(lines[i])) {
            i = issue_block_end(lines, i);  // a nested task keeps its lines and its own notes
          } else {
            remove[i] = true;
            ++removed;
            ++i;
          }
        }
        if (removed == 0) return false;

        std::vector<std::string> kept;
        kept.reserve(lines.size() - removed);
        for (std::size_t i = 0; i < lines.size(); ++i) {
          if (!remove[i]) kept.push_back(std::move(lines[i]));
        }
        lines = std::move(kept);
        return true;
      },
      vault_store::WriteOrigin{}, clock);
  if (!written) return fail(written.error());
  return removed;
}

}  // namespace tamsel
