// The simple to-do view agents get of a vault without projects: every open Markdown task
// line ("- [ ] ", "* [ ] " or "+ [ ] ", also inside block quotes) of every note, and
// ticking one. A task is addressed by its note, its zero-based line (lines cut at "\n",
// "\r" kept) and its current text, so a tick is refused once the line has changed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "platform/clock.h"
#include "records/analysis_records.h"

namespace tamsel::open_tasks {

// The task's text (trailing "\r"s dropped, trimmed) when the line is an open task line with
// a text; none otherwise.
std::optional<std::string> open_task_text(std::string_view line);

// Every open task line of every note outside fenced code blocks, by rel (lower-cased
// order), then line. Unreadable folders and notes, and notes that are not UTF-8,
// contribute nothing.
Result<std::vector<TaskItem>> list_open_tasks(const std::filesystem::path& root);

// list_open_tasks as agents get it: without the notes whose rel resolve_in_vault refuses
// (reached through a link that leads out of the vault), which are not read. The check costs
// a look on disk per link met, none per note or task.
Result<std::vector<TaskItem>> list_open_tasks_inside_vault(const std::filesystem::path& root);

// One task of a listing, as OpenTaskList hands it on: views that last while the function it
// is handed to runs.
struct OpenTask {
  std::string_view rel;
  std::string_view title;
  std::uint64_t line = 0;
  std::string_view text;
};

// The tasks of list_open_tasks_inside_vault, read, sorted and held more compactly than
// TaskItems, to be gone through in parts, on several threads at once if need be: a writer
// of a large vault's listing makes its text in pieces side by side. The views it hands out
// last as long as it does.
class OpenTaskList {
 public:
  struct Held;  // what it holds, known to open_tasks.cpp alone
  explicit OpenTaskList(std::unique_ptr<Held> held);
  OpenTaskList(OpenTaskList&&) noexcept;
  OpenTaskList& operator=(OpenTaskList&&) noexcept;
  ~OpenTaskList();

  // The number of tasks it holds. A part of the listing is a range of their positions.
  std::size_t tasks() const;
  // Hands the tasks at the positions [from, to) of the listing to `fn`, in listing order.
  void for_each(std::size_t from, std::size_t to, const std::function<void(const OpenTask&)>& fn) const;

 private:
  std::unique_ptr<Held> held_;
};

Result<OpenTaskList> open_task_list_inside_vault(const std::filesystem::path& root);

// Ticks the task: when line `line` of the note is an open task line whose text equals
// `text` byte for byte, its first "[ ]" becomes "[x]" and the note is written (not kept as
// a distinct version, so no agent write is logged). InvalidInput "task no longer exists"
// otherwise; InvalidPath when the note lies outside the vault on disk.
Result<void> complete_task_line(const std::filesystem::path& root, std::string_view rel, std::uint64_t line,
                                std::string_view text, const platform::Clock& clock);

}  // namespace tamsel::open_tasks
