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

// The open tasks of the notes, sorted: by rel lower-cased, then line; stable.
std::vector<TaskItem> open_tasks_of(const std::vector<vault_store::NoteFile>& files) {
  std::vector<NoteTasks> per_note =
      vault_store::scan_notes<NoteTasks>(files, [](const vault_store::NoteText& note) -> std::optional<NoteTasks> {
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

  // All tasks of a note share its rel, so the lower-cased key is made once per note, and
  // the notes are ranked by it; the tasks are then sorted by rank and line, which is the
  // order of the rel-then-line comparison (notes whose keys are equal share a rank).
  std::vector<std::pair<records::LowerKey, std::size_t>> keys;
  keys.reserve(per_note.size());
  for (std::size_t i = 0; i < per_note.size(); ++i) {
    keys.emplace_back(records::LowerKey(per_note[i].items.front().rel), i);
  }
  std::stable_sort(keys.begin(), keys.end(),
                   [](const auto& a, const auto& b) { return records::name_less_ci(a.first, b.first); });
  std::vector<std::size_t> rank(per_note.size());
  bool ranks_distinct = true;
  for (std::size_t k = 0; k < keys.size(); ++k) {
    const bool same = k > 0 && keys[k].first.text() == keys[k - 1].first.text();
    ranks_distinct = ranks_distinct && !same;
    rank[keys[k].second] = k == 0 ? 0 : rank[keys[k - 1].second] + (same ? 0 : 1);
  }

  // Mostly every note has a key of its own: its tasks, already in line order, go whole.
  if (ranks_distinct) {
    if (per_note.size() == 1) return std::move(per_note.front().items);
    std::size_t total = 0;
    for (const NoteTasks& n : per_note) total += n.items.size();
    std::vector<TaskItem> sorted;
    sorted.reserve(total);
    for (const auto& key : keys) {
      std::vector<TaskItem>& items = per_note[key.second].items;
      std::move(items.begin(), items.end(), std::back_inserter(sorted));
      std::vector<TaskItem>().swap(items);
    }
    return sorted;
  }

  struct Slot {
    std::size_t rank;
    std::uint64_t line;
    TaskItem* item;
  };
  std::vector<Slot> slots;
  for (std::size_t i = 0; i < per_note.size(); ++i) {
    for (TaskItem& t : per_note[i].items) slots.push_back(Slot{rank[i], t.line, &t});
  }
  std::stable_sort(slots.begin(), slots.end(), [](const Slot& a, const Slot& b) {
    return a.rank != b.rank ? a.rank < b.rank : a.line < b.line;
  });
  std::vector<TaskItem> sorted;
  sorted.reserve(slots.size());
  for (const Slot& slot : slots) sorted.push_back(std::move(*slot.item));
  return sorted;
}

}  // namespace

Result<std::vector<TaskItem>> list_open_tasks(const std::filesystem::path& root) {
  return open_tasks_of(vault_store::list_notes(root));
}

Result<std::vector<TaskItem>> list_open_tasks_inside_vault(const std::filesystem::path& root) {
  return open_tasks_of(vault_store::list_notes_inside_vault(root));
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
