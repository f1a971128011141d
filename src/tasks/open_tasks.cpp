#include "tasks/open_tasks.h"

#include <algorithm>
#include <functional>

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

// The note's title: its file name without ".md". The rel ends in the name as text already
// (repaired as the stem would be: ".md" is never part of an ill-formed sequence).
std::string title_of(const vault_store::NoteFile& file) {
  std::string_view name = file.rel;
  if (!name.ends_with(".md")) return unicode::repair_utf8(file.path.stem().string());
  name.remove_suffix(3);
  if (const std::size_t slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  return std::string(name);
}

// Whether the line can open or close a fence or be a task line: after white space, those
// begin with "`", "~", ">", "-", "*" or "+". Most lines of a note are told apart by their
// first byte.
bool may_be_fence_or_task(std::string_view line) {
  if (line.empty()) return false;
  const auto c = static_cast<unsigned char>(line.front());
  if (c >= 0x80) return true;  // perhaps Unicode white space
  switch (c) {
    case '`': case '~': case '>': case '-': case '*': case '+':
    case ' ': case '\t': case '\n': case '\v': case '\f': case '\r':
      return true;
    default:
      return false;
  }
}

// open_task_text, as a view into the line.
std::optional<std::string_view> open_task_text_view(std::string_view line) {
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
  return rest;
}

// The open tasks of one note, kept compactly: its rel and title once, the tasks' texts one
// after another. A listing of a large vault holds every task of it at once, so a record per
// task with strings of its own would be most of its memory.
struct NoteTasks {
  struct Task {
    std::uint64_t line = 0;
    std::size_t end = 0;  // where its text ends in `texts`
  };
  std::string rel;
  std::string title;
  std::string texts;
  std::vector<Task> tasks;

  std::string_view text_of(std::size_t i) const {
    const std::size_t begin = i == 0 ? 0 : tasks[i - 1].end;
    return std::string_view(texts).substr(begin, tasks[i].end - begin);
  }
  OpenTask task(std::size_t i) const { return OpenTask{rel, title, tasks[i].line, text_of(i)}; }
};

}  // namespace

std::optional<std::string> open_task_text(std::string_view line) {
  const std::optional<std::string_view> text = open_task_text_view(line);
  if (!text) return std::nullopt;
  return std::string(*text);
}

namespace {

// The open tasks of the notes, handed to `fn` sorted (by rel lower-cased, then line;
// stable) once every note is read.
void for_each_open_task_of(const vault_store::ScanFrom& from, const std::function<void(const OpenTask&)>& fn) {
  std::vector<NoteTasks> per_note =
      vault_store::scan_walk<NoteTasks>(from, [](const vault_store::NoteText& note) -> std::optional<NoteTasks> {
        if (!note.readable || !note.valid_utf8) return std::nullopt;
        NoteTasks out;
        bool in_fence = false;
        // The lines cut at "\n", the last one after the last line feed (empty after a final one).
        const std::string_view text = note.text;
        std::uint64_t index = 0;
        for (std::size_t start = 0;; ++index) {
          const std::size_t end = text.find('\n', start);
          const std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
          if (may_be_fence_or_task(line)) {
            if (starts_with_fence(line)) {
              in_fence = !in_fence;
            } else if (!in_fence) {
              if (const std::optional<std::string_view> task = open_task_text_view(line)) {
                out.texts.append(*task);
                out.tasks.push_back(NoteTasks::Task{index, out.texts.size()});
              }
            }
          }
          if (end == std::string_view::npos) break;
          start = end + 1;
        }
        if (out.tasks.empty()) return std::nullopt;
        out.rel = note.file.rel;
        out.title = title_of(note.file);
        return out;
      });

  // All tasks of a note share its rel, so the lower-cased key is made once per note and the
  // notes are sorted by it. Notes whose keys are equal ("A.md" and "a.md") have their
  // tasks merged by line, the walk's order deciding between equal lines.
  std::vector<std::pair<records::LowerKey, std::size_t>> keys;
  keys.reserve(per_note.size());
  for (std::size_t i = 0; i < per_note.size(); ++i) keys.emplace_back(records::LowerKey(per_note[i].rel), i);
  std::stable_sort(keys.begin(), keys.end(),
                   [](const auto& a, const auto& b) { return records::name_less_ci(a.first, b.first); });

  for (std::size_t k = 0; k < keys.size();) {
    std::size_t end = k + 1;
    while (end < keys.size() && keys[end].first.text() == keys[k].first.text()) ++end;
    if (end == k + 1) {
      const NoteTasks& note = per_note[keys[k].second];
      for (std::size_t i = 0; i < note.tasks.size(); ++i) fn(note.task(i));
    } else {
      struct Slot {
        std::uint64_t line;
        std::size_t walk_order;
        std::size_t task;
      };
      std::vector<Slot> slots;
      for (std::size_t j = k; j < end; ++j) {
        const NoteTasks& note = per_note[keys[j].second];
        for (std::size_t i = 0; i < note.tasks.size(); ++i) slots.push_back(Slot{note.tasks[i].line, keys[j].second, i});
      }
      std::stable_sort(slots.begin(), slots.end(), [](const Slot& a, const Slot& b) {
        return a.line != b.line ? a.line < b.line : a.walk_order < b.walk_order;
      });
      for (const Slot& slot : slots) fn(per_note[slot.walk_order].task(slot.task));
    }
    k = end;
  }
}

std::vector<TaskItem> task_items_of(const vault_store::ScanFrom& from) {
  std::vector<TaskItem> items;
  for_each_open_task_of(from, [&](const OpenTask& t) {
    items.push_back(TaskItem{std::string(t.rel), std::string(t.title), t.line, std::string(t.text)});
  });
  return items;
}

}  // namespace

Result<std::vector<TaskItem>> list_open_tasks(const std::filesystem::path& root) {
  return task_items_of(vault_store::ScanFrom::vault(root));
}

Result<std::vector<TaskItem>> list_open_tasks_inside_vault(const std::filesystem::path& root) {
  return task_items_of(vault_store::ScanFrom::vault_inside(root));
}

Result<void> for_each_open_task_inside_vault(const std::filesystem::path& root,
                                             const std::function<void(const OpenTask&)>& fn) {
  for_each_open_task_of(vault_store::ScanFrom::vault_inside(root), fn);
  return {};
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
