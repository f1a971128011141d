#include "tasks/open_tasks.h"

#include <algorithm>
#include <iterator>

#include "tasks/issues.h"
#include "records/orderings.h"
#include "markdown/sections.h"
#include "base/text.h"
#include "base/unicode.h"
#include "vault_store/note_scan.h"
#include "vault_store/paths.h"

namespace tamsel::open_tasks {

namespace {

bool starts_with_fence(std::string_view line) {
  const std::string_view rest = unicode::trim_start(line);
  return rest.starts_with("```") || rest.starts_with("~~~");
}

std::string title_of(const std::filesystem::path& path) { return unicode::repair_utf8(path.stem().string()); }

struct NoteTasks {
  std::vector<TaskItem> items;
};

}  // namespace

std::optional<std::string> open_task_text(std::string_view line) {
  std::string_view rest = unicode::trim_start(line);
  while (rest.starts_with('>')) rest.remove_prefix(1);
  rest = unicode::trim_start(rest);
  if (!(rest.starts_with("- [ ] ") || rest.starts_with("* [ ] ") || rest.starts_with("+ [ ] "))) {
    return std::nullopt;
  }
  rest.remove_prefix(6);
  while (rest.ends_with('\r')) rest.remove_suffix(1);
  rest = unicode::trim(rest);
  if (rest.empty()) return std::nullopt;
  return std::string(rest);
}

namespace {

// The open tasks of the notes, sorted (by rel lower-cased, then line; stable), as runs that
// read one after another give that order: mostly one run per note, already in line order.
std::vector<std::vector<TaskItem>> open_task_runs_of(const vault_store::ScanFrom& from) {
  std::vector<NoteTasks> per_note =
      vault_store::scan_walk<NoteTasks>(from, [](const vault_store::NoteText& note) -> std::optional<NoteTasks> {
        if (!note.readable || !note.valid_utf8) return std::nullopt;
        NoteTasks out;
        const std::string title = title_of(note.file.path);
        bool in_fence = false;
        std::uint64_t number = 0;
        for (std::string_view line : text::split_at_newlines(note.text)) {
          const std::uint64_t index = number++;
          if (starts_with_fence(line)) {
            in_fence = !in_fence;
            continue;
          }
          if (in_fence) continue;
          if (auto text = open_task_text(line)) {
            out.items.push_back(TaskItem{note.file.rel, title, index, std::move(*text)});
          }
        }
        if (out.items.empty()) return std::nullopt;
        return out;
      });

  // All tasks of a note share its rel, so the lower-cased key is made once per note and the
  // notes are sorted by it. Notes whose keys are equal ("A.md" and "a.md") have their
  // tasks merged by line into one run, the walk's order deciding between equal lines.
  std::vector<std::pair<records::LowerKey, std::size_t>> keys;
  keys.reserve(per_note.size());
  for (std::size_t i = 0; i < per_note.size(); ++i) {
    keys.emplace_back(records::LowerKey(per_note[i].items.front().rel), i);
  }
  std::stable_sort(keys.begin(), keys.end(),
                   [](const auto& a, const auto& b) { return records::name_less_ci(a.first, b.first); });

  std::vector<std::vector<TaskItem>> runs;
  runs.reserve(keys.size());
  for (std::size_t k = 0; k < keys.size();) {
    std::size_t end = k + 1;
    while (end < keys.size() && keys[end].first.text() == keys[k].first.text()) ++end;
    if (end == k + 1) {
      runs.push_back(std::move(per_note[keys[k].second].items));
    } else {
      struct Slot {
        std::uint64_t line;
        std::size_t walk_order;
        TaskItem* item;
      };
      std::vector<Slot> slots;
      for (std::size_t j = k; j < end; ++j) {
        for (TaskItem& t : per_note[keys[j].second].items) slots.push_back(Slot{t.line, keys[j].second, &t});
      }
      std::stable_sort(slots.begin(), slots.end(), [](const Slot& a, const Slot& b) {
        return a.line != b.line ? a.line < b.line : a.walk_order < b.walk_order;
      });
      std::vector<TaskItem> merged;
      merged.reserve(slots.size());
      for (const Slot& slot : slots) merged.push_back(std::move(*slot.item));
      runs.push_back(std::move(merged));
    }
    k = end;
  }
  return runs;
}

std::vector<TaskItem> joined(std::vector<std::vector<TaskItem>> runs) {
  if (runs.size() == 1) return std::move(runs.front());
  std::size_t total = 0;
  for (const auto& run : runs) total += run.size();
  std::vector<TaskItem> items;
  items.reserve(total);
  for (auto& run : runs) {
    std::move(run.begin(), run.end(), std::back_inserter(items));
    std::vector<TaskItem>().swap(run);
  }
  return items;
}

}  // namespace

Result<std::vector<TaskItem>> list_open_tasks(const std::filesystem::path& root) {
  return joined(open_task_runs_of(vault_store::ScanFrom::vault(root)));
}

Result<std::vector<TaskItem>> list_open_tasks_inside_vault(const std::filesystem::path& root) {
  return joined(open_task_runs_of(vault_store::ScanFrom::vault_inside(root)));
}

Result<std::vector<std::vector<TaskItem>>> list_open_task_runs_inside_vault(const std::filesystem::path& root) {
  return open_task_runs_of(vault_store::ScanFrom::vault_inside(root));
}

Result<void> complete_task_line(const std::filesystem::path& root, std::string_view rel, std::uint64_t line,
                                std::string_view text, const platform::Clock& clock) {
  if (auto inside = vault_store::resolve_in_vault(root, rel); !inside) return fail(inside.error());
  return edit_note_lines(
      root, rel,
      [&](std::vector<std::string>& lines) -> Result<bool> {
        if (line < lines.size()) {
          std::string& target = lines[line];
          if (const auto current = open_task_text(target); current && *current == text) {
            target.replace(target.find("[ ]"), 3, "[x]");
            return true;
          }
        }
        return fail(AppError::invalid_input("task no longer exists"));
      },
      vault_store::WriteOrigin{}, clock);
}

}  // namespace tamsel::open_tasks
