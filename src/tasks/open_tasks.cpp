#include "tasks/open_tasks.h"

#include <algorithm>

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

Result<std::vector<TaskItem>> list_open_tasks(const std::filesystem::path& root) {
  std::vector<NoteTasks> per_note =
      vault_store::scan_notes<NoteTasks>(root, [](const vault_store::NoteText& note) -> std::optional<NoteTasks> {
        if (!note.readable || !note.valid_utf8) return std::nullopt;
        NoteTasks out;
        const std::string title = title_of(note.file.path);
        bool in_fence = false;
        std::uint64_t index = 0;
        for (std::string_view line : text::split_at_newlines(note.text)) {
          const std::uint64_t number = index++;
          if (starts_with_fence(line)) {
            in_fence = !in_fence;
            continue;
          }
          if (in_fence) continue;
          if (auto text = open_task_text(line)) {
            out.items.push_back(TaskItem{note.file.rel, title, number, std::move(*text)});
          }
        }
        if (out.items.empty()) return std::nullopt;
        return out;
      });

  std::vector<TaskItem> items;
  for (NoteTasks& n : per_note) {
    for (TaskItem& t : n.items) items.push_back(std::move(t));
  }
  std::vector<std::pair<records::LowerKey, std::size_t>> keys;
  keys.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) keys.emplace_back(records::LowerKey(items[i].rel), i);
  std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
    return records::task_item_less(a.first, items[a.second].line, b.first, items[b.second].line);
  });
  std::vector<TaskItem> sorted;
  sorted.reserve(items.size());
  for (const auto& k : keys) sorted.push_back(std::move(items[k.second]));
  return sorted;
}

Result<void> complete_task_line(const std::filesystem::path& root, std::string_view rel, std::uint64_t line,
                                std::string_view text, const platform::Clock& clock) {
  if (auto inside = vault_store::resolve_in_vault(root, rel); !inside) return fail(inside.error());
  auto lines = read_note_lines(root, rel);
  if (!lines) return fail(lines.error());
  if (line < lines->size()) {
    std::string& target = (*lines)[line];
    if (const auto current = open_task_text(target); current && *current == text) {
      target.replace(target.find("[ ]"), 3, "[x]");
      return write_note_lines(root, rel, *lines, vault_store::WriteOrigin{}, clock);
    }
  }
  return fail(AppError::invalid_input("task no longer exists"));
}

}  // namespace tamsel::open_tasks
