#include "tasks/open_tasks.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>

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

// --- The tasks of a listing, held until they are sorted -------------------------------------
//
// A listing of a large vault holds every open task of it at once, so each note's tasks are
// kept as one record of bytes in large blocks that the reading threads share: a record per
// task, or strings of its own per note, would be several allocations per note and most of
// the listing's memory, which costs more fresh from the system than the reading.
//
// A record: the sizes of the rel, the title and the sort key (0 when the rel is ASCII and
// so its own key) and the number of tasks; those texts; then each task's line, the size
// of its text and the text. Numbers are native std::size_t (lines std::uint64_t).

class RecordWriter {
 public:
  RecordWriter() { bytes_.resize(kHeader); }
  void add_task(std::uint64_t line, std::string_view text) {
    put(line);
    put(text.size());
    bytes_.append(text);
    ++tasks_;
  }
  bool empty() const { return tasks_ == 0; }
  // The whole record, once the note's texts are known.
  std::string_view finish(std::string_view rel, std::string_view title, std::string_view key) {
    std::string texts;
    texts.reserve(rel.size() + title.size() + key.size());
    texts.append(rel).append(title).append(key);
    bytes_.insert(kHeader, texts);
    const std::size_t header[] = {rel.size(), title.size(), key.size(), tasks_};
    std::memcpy(bytes_.data(), header, sizeof header);
    return bytes_;
  }

  static constexpr std::size_t kHeader = 4 * sizeof(std::size_t);

 private:
  template <class Int>
  void put(Int value) {
    bytes_.append(reinterpret_cast<const char*>(&value), sizeof value);
  }
  std::string bytes_;
  std::size_t tasks_ = 0;
};

// A record read back.
class NoteRecord {
 public:
  explicit NoteRecord(std::string_view bytes) {
    std::size_t header[4];
    std::memcpy(header, bytes.data(), sizeof header);
    std::size_t at = RecordWriter::kHeader;
    rel_ = bytes.substr(at, header[0]);
    title_ = bytes.substr(at += header[0], header[1]);
    const std::string_view lowered = bytes.substr(at += header[1], header[2]);
    key_ = lowered.empty() ? rel_ : lowered;
    tasks_ = header[3];
    rest_ = bytes.substr(at + header[2]);
  }
  // The rel, lower-cased in full only when it is not ASCII: compared byte by byte with
  // A-Z lower-cased, keys order as the full lower-cased rels would.
  std::string_view key() const { return key_; }
  std::size_t tasks() const { return tasks_; }
  // Hands each task to fn(OpenTask), in line order.
  template <class Fn>
  void for_each(Fn&& fn) const {
    std::string_view rest = rest_;
    for (std::size_t i = 0; i < tasks_; ++i) {
      std::uint64_t line = 0;
      std::size_t size = 0;
      std::memcpy(&line, rest.data(), sizeof line);
      std::memcpy(&size, rest.data() + sizeof line, sizeof size);
      rest.remove_prefix(sizeof line + sizeof size);
      fn(OpenTask{rel_, title_, line, rest.substr(0, size)});
      rest.remove_prefix(size);
    }
  }

 private:
  std::string_view rel_;
  std::string_view title_;
  std::string_view key_;
  std::size_t tasks_ = 0;
  std::string_view rest_;
};

// The blocks the records are kept in, filled by several threads at once.
class RecordBlocks {
 public:
  // A copy of the record that lasts as long as the blocks.
  std::string_view keep(std::string_view record) {
    std::lock_guard lock(mutex_);
    if (capacity_ - used_ < record.size()) {
      capacity_ = std::max(kBlockBytes, record.size());
      blocks_.push_back(std::make_unique_for_overwrite<char[]>(capacity_));
      used_ = 0;
    }
    char* at = blocks_.back().get() + used_;
    std::memcpy(at, record.data(), record.size());
    used_ += record.size();
    return {at, record.size()};
  }

 private:
  static constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
  std::mutex mutex_;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
};

bool key_less(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const auto x = static_cast<unsigned char>(text::ascii_lower(a[i]));
    const auto y = static_cast<unsigned char>(text::ascii_lower(b[i]));
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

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
  RecordBlocks blocks;
  std::vector<std::string_view> records = vault_store::scan_walk<std::string_view>(
      from, [&](const vault_store::NoteText& note) -> std::optional<std::string_view> {
        if (!note.readable || !note.valid_utf8) return std::nullopt;
        RecordWriter out;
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
              if (const std::optional<std::string_view> task = open_task_text_view(line)) out.add_task(index, *task);
            }
          }
          if (end == std::string_view::npos) break;
          start = end + 1;
        }
        if (out.empty()) return std::nullopt;
        const std::string& rel = note.file.rel;
        const std::string lowered = unicode::is_ascii(rel) ? std::string() : unicode::to_lower(rel);
        return blocks.keep(out.finish(rel, title_of(note.file), lowered));
      });

  // All tasks of a note share its rel, so the notes are sorted by it. Notes whose keys are
  // equal ("A.md" and "a.md") have their tasks merged by line, the walk's order deciding
  // between equal lines.
  std::stable_sort(records.begin(), records.end(), [](std::string_view a, std::string_view b) {
    return key_less(NoteRecord(a).key(), NoteRecord(b).key());
  });
  const auto same_key = [](std::string_view a, std::string_view b) {
    const std::string_view x = NoteRecord(a).key();
    const std::string_view y = NoteRecord(b).key();
    return !key_less(x, y) && !key_less(y, x);
  };

  for (std::size_t k = 0; k < records.size();) {
    std::size_t end = k + 1;
    while (end < records.size() && same_key(records[end], records[k])) ++end;
    if (end == k + 1) {
      NoteRecord(records[k]).for_each(fn);
    } else {
      // The notes of the group are in walk order still: a stable sort by line keeps that
      // order between equal lines.
      std::vector<OpenTask> merged;
      for (std::size_t j = k; j < end; ++j) {
        NoteRecord(records[j]).for_each([&](const OpenTask& t) { merged.push_back(t); });
      }
      std::stable_sort(merged.begin(), merged.end(),
                       [](const OpenTask& a, const OpenTask& b) { return a.line < b.line; });
      for (const OpenTask& t : merged) fn(t);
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
