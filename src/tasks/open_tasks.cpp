#include "tasks/open_tasks.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>

#include "tasks/issues.h"
#include "records/orderings.h"
#include "markdown/sections.h"
#include "platform/cpus.h"
#include "platform/memory.h"
#include "platform/parallel.h"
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
// the listing's memory, which costs more fresh from the system than the reading. For the
// same reason a record is kept small: its numbers are variable-length (most take a byte)
// and the title, nearly always the end of the rel, is not stored again.
//
// A record: the sizes of the rel, of the sort key (0 when the rel is ASCII and so its own
// key), of the title plus one (0 when the title is the rel's last part without ".md") and
// the number of tasks; those texts; then each task's line, the size of its text and the
// text. Numbers are unsigned LEB128: seven bits a byte, lowest first, the high bit set on
// every byte but the last.

void put_number(std::string& out, std::uint64_t value) {
  while (value >= 0x80) {
    out += static_cast<char>((value & 0x7f) | 0x80);
    value >>= 7;
  }
  out += static_cast<char>(value);
}

// Reads a number that put_number wrote at the start of `in`, and steps past it.
std::uint64_t take_number(const char*& in) {
  std::uint64_t value = 0;
  for (unsigned shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(*in++);
    value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
    if (byte < 0x80) return value;
  }
}

// The title a record leaves out: the rel's last part without ".md".
std::string_view title_in_rel(std::string_view rel) {
  rel.remove_suffix(3);
  if (const std::size_t slash = rel.rfind('/'); slash != std::string_view::npos) rel.remove_prefix(slash + 1);
  return rel;
}

class RecordWriter {
 public:
  void add_task(std::uint64_t line, std::string_view text) {
    put_number(tasks_bytes_, line);
    put_number(tasks_bytes_, text.size());
    tasks_bytes_.append(text);
    ++tasks_;
  }
  bool empty() const { return tasks_ == 0; }
  // The record's head, once the note's texts are known; the record is the head, then tasks().
  std::string_view head(std::string_view rel, std::string_view title, std::string_view key) {
    const bool title_in = rel.ends_with(".md") && title_in_rel(rel) == title;
    head_.clear();
    put_number(head_, rel.size());
    put_number(head_, key.size());
    put_number(head_, title_in ? 0 : title.size() + 1);
    put_number(head_, tasks_);
    head_.append(rel).append(key);
    if (!title_in) head_.append(title);
    return head_;
  }
  std::string_view tasks() const { return tasks_bytes_; }

 private:
  std::string head_;
  std::string tasks_bytes_;
  std::size_t tasks_ = 0;
};

// A record read back.
class NoteRecord {
 public:
  explicit NoteRecord(std::string_view bytes) {
    const char* at = bytes.data();
    const std::size_t rel_size = take_number(at);
    const std::size_t key_size = take_number(at);
    const std::size_t title_size = take_number(at);
    tasks_ = take_number(at);
    rel_ = {at, rel_size};
    at += rel_size;
    key_ = key_size == 0 ? rel_ : std::string_view(at, key_size);
    at += key_size;
    if (title_size == 0) {
      title_ = title_in_rel(rel_);
    } else {
      title_ = {at, title_size - 1};
      at += title_size - 1;
    }
    tasks_at_ = at;
  }
  // The rel, lower-cased in full only when it is not ASCII: compared byte by byte with
  // A-Z lower-cased, keys order as the full lower-cased rels would.
  std::string_view key() const { return key_; }
  std::size_t tasks() const { return tasks_; }
  // Where the tasks begin: the place of task 0 for for_each.
  const char* tasks_at() const { return tasks_at_; }
  // Hands each task from the `skip`th on, at most `count` of them, to fn(OpenTask), in line
  // order, reading from `from`, the place of task `from_task` (at or before `skip`).
  template <class Fn>
  void for_each(Fn&& fn, std::size_t skip = 0, std::size_t count = SIZE_MAX, const char* from = nullptr,
                std::size_t from_task = 0) const {
    const char* at = from != nullptr ? from : tasks_at_;
    for (std::size_t i = from != nullptr ? from_task : 0; i < tasks_ && (i < skip || i - skip < count); ++i) {
      const std::uint64_t line = take_number(at);
      const std::size_t size = take_number(at);
      if (i >= skip) fn(OpenTask{rel_, title_, line, std::string_view(at, size)});
      at += size;
    }
  }
  // Calls mark(index, place) for every `every`th task, from task 0 on.
  template <class Mark>
  void mark_places(std::size_t every, Mark&& mark) const {
    const char* at = tasks_at_;
    for (std::size_t i = 0; i < tasks_; ++i) {
      if (i % every == 0) mark(i, at);
      take_number(at);
      at += take_number(at);
    }
  }

 private:
  std::string_view rel_;
  std::string_view title_;
  std::string_view key_;
  std::size_t tasks_ = 0;
  const char* tasks_at_ = nullptr;
};

// The blocks the records are kept in, filled by several threads at once. A record's room is
// taken from the current block by one atomic step, and its bytes are copied outside any
// lock: a lock held for every note, while the copy touched fresh memory, kept the reading
// threads waiting on each other. The blocks' pages are mapped when a block is made, so the
// copies do not fault on them either.
class RecordBlocks {
 public:
  // A copy of the record made of `head` then `tasks`, that lasts as long as the blocks.
  std::string_view keep(std::string_view head, std::string_view tasks) {
    const std::size_t size = head.size() + tasks.size();
    for (;;) {
      Block* block = current_.load(std::memory_order_acquire);
      if (block != nullptr) {
        const std::size_t at = block->used.fetch_add(size, std::memory_order_relaxed);
        if (at + size <= block->bytes.size()) {
          char* to = block->bytes.data() + at;
          std::memcpy(to, head.data(), head.size());
          std::memcpy(to + head.size(), tasks.data(), tasks.size());
          return {to, size};
        }
      }
      // The block is full: the first thread to find it so puts a new one in its place (the
      // room it took past the end stays unused).
      add_block(block, size);
    }
  }

 private:
  // The first block is small, for the many vaults of few tasks; each next one is twice as
  // large, up to kMaxBlockBytes.
  static constexpr std::size_t kFirstBlockBytes = std::size_t{64} << 10;
  static constexpr std::size_t kMaxBlockBytes = std::size_t{1} << 20;
  struct Block {
    platform::MappedBytes bytes;
    std::atomic<std::size_t> used{0};
  };

  // Puts a new block of room for at least `size` bytes in the place of `full`, unless
  // another thread did already.
  void add_block(Block* full, std::size_t size) {
    std::lock_guard lock(mutex_);
    if (current_.load(std::memory_order_relaxed) != full) return;
    auto block = std::make_unique<Block>();
    const std::size_t grown = full == nullptr ? kFirstBlockBytes : std::min(kMaxBlockBytes, full->bytes.size() * 2);
    block->bytes = platform::MappedBytes(std::max(grown, size));
    current_.store(block.get(), std::memory_order_release);
    blocks_.push_back(std::move(block));
  }

  std::mutex mutex_;
  std::vector<std::unique_ptr<Block>> blocks_;
  std::atomic<Block*> current_{nullptr};
};

// Lower-cased order of two keys (see NoteRecord::key). Bytes that are equal are equal
// lower-cased, so the common start of two keys, which the rels of one folder share, is
// passed over eight bytes at a time.
bool key_less(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  std::size_t i = 0;
  for (; i + 8 <= common; i += 8) {
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x != y) break;
  }
  for (; i < common; ++i) {
    const auto x = static_cast<unsigned char>(text::ascii_lower(a[i]));
    const auto y = static_cast<unsigned char>(text::ascii_lower(b[i]));
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

bool same_key(std::string_view a, std::string_view b) { return !key_less(a, b) && !key_less(b, a); }

// The threads that sort a listing: as many as read it.
std::size_t sort_threads() { return std::min<std::size_t>(8, platform::usable_cpus()); }

}  // namespace

std::optional<std::string> open_task_text(std::string_view line) {
  const std::optional<std::string_view> text = open_task_text_view(line);
  if (!text) return std::nullopt;
  return std::string(*text);
}

namespace {

// A note's record with its sort key, read from it once.
struct KeyedRecord {
  std::string_view key;
  std::string_view record;
};

}  // namespace

struct OpenTaskList::Held {
  RecordBlocks blocks;
  std::vector<KeyedRecord> records;  // sorted by key
  std::vector<std::size_t> starts;   // where each run of equal keys begins in `records`
  // The tasks before each run of equal keys, and after the last (all the tasks).
  std::vector<std::size_t> task_starts;
  // The places of every kMarkEvery-th task of a note of more, by listing position, so that
  // a part that begins inside a note of thousands of tasks need not read through the ones
  // before it.
  struct Mark {
    std::size_t task = 0;
    const char* at = nullptr;
  };
  std::vector<Mark> marks;
};

namespace {
constexpr std::size_t kMarkEvery = 256;
}  // namespace

OpenTaskList::OpenTaskList(std::unique_ptr<Held> held) : held_(std::move(held)) {}
OpenTaskList::OpenTaskList(OpenTaskList&&) noexcept = default;
OpenTaskList& OpenTaskList::operator=(OpenTaskList&&) noexcept = default;
OpenTaskList::~OpenTaskList() = default;

std::size_t OpenTaskList::tasks() const { return held_->task_starts.back(); }

void OpenTaskList::for_each(std::size_t from, std::size_t to, const std::function<void(const OpenTask&)>& fn) const {
  const std::vector<KeyedRecord>& records = held_->records;
  const std::vector<std::size_t>& starts = held_->starts;
  const std::vector<std::size_t>& task_starts = held_->task_starts;
  to = std::min(to, tasks());
  if (from >= to) return;
  // The note that holds task `from`: the last whose first task is at or before it.
  std::size_t note = static_cast<std::size_t>(std::upper_bound(task_starts.begin(), task_starts.end(), from) -
                                              task_starts.begin()) - 1;
  for (; note < starts.size() && task_starts[note] < to; ++note) {
    const std::size_t skip = from > task_starts[note] ? from - task_starts[note] : 0;
    const std::size_t count = to - task_starts[note] - skip;
    const std::size_t first = starts[note];
    const std::size_t end = note + 1 < starts.size() ? starts[note + 1] : records.size();
    if (end == first + 1) {
      const NoteRecord record(records[first].record);
      const std::vector<Held::Mark>& marks = held_->marks;
      const auto mark = std::upper_bound(marks.begin(), marks.end(), task_starts[note] + skip,
                                         [](std::size_t task, const Held::Mark& m) { return task < m.task; });
      if (mark != marks.begin() && std::prev(mark)->task >= task_starts[note]) {
        record.for_each(fn, skip, count, std::prev(mark)->at, std::prev(mark)->task - task_starts[note]);
      } else {
        record.for_each(fn, skip, count);
      }
      continue;
    }
    // Notes whose keys are equal ("A.md" and "a.md") have their tasks merged by line. They
    // are in walk order still: a stable sort by line keeps that order between equal lines.
    std::vector<OpenTask> merged;
    for (std::size_t j = first; j < end; ++j) {
      NoteRecord(records[j].record).for_each([&](const OpenTask& t) { merged.push_back(t); });
    }
    std::stable_sort(merged.begin(), merged.end(), [](const OpenTask& a, const OpenTask& b) { return a.line < b.line; });
    for (std::size_t i = skip; i < merged.size() && i < skip + count; ++i) fn(merged[i]);
  }
}

namespace {

// The open tasks of the notes, sorted by rel lower-cased, then line (stable), once every note
// is read.
OpenTaskList open_task_list_of(const vault_store::ScanFrom& from) {
  auto kept = std::make_unique<OpenTaskList::Held>();
  OpenTaskList::Held& held = *kept;
  RecordBlocks& blocks = held.blocks;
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
        return blocks.keep(out.head(rel, title_of(note.file), lowered), out.tasks());
      });

  // All tasks of a note share its rel, so the notes are sorted by it, on as many threads as
  // read them: a large vault's notes sorted on one thread were a long wait at the end.
  held.records.reserve(records.size());
  for (const std::string_view record : records) held.records.push_back(KeyedRecord{NoteRecord(record).key(), record});
  std::vector<std::string_view>().swap(records);
  platform::parallel_stable_sort(
      held.records, [](const KeyedRecord& a, const KeyedRecord& b) { return key_less(a.key, b.key); }, sort_threads());
  std::size_t tasks = 0;
  for (std::size_t i = 0; i < held.records.size(); ++i) {
    const bool starts_run = i == 0 || !same_key(held.records[i - 1].key, held.records[i].key);
    const bool ends_run = i + 1 == held.records.size() || !same_key(held.records[i].key, held.records[i + 1].key);
    if (starts_run) {
      held.starts.push_back(i);
      held.task_starts.push_back(tasks);
    }
    const NoteRecord record(held.records[i].record);
    if (starts_run && ends_run && record.tasks() > kMarkEvery) {
      record.mark_places(kMarkEvery, [&](std::size_t index, const char* at) {
        held.marks.push_back(OpenTaskList::Held::Mark{tasks + index, at});
      });
    }
    tasks += record.tasks();
  }
  held.task_starts.push_back(tasks);
  return OpenTaskList(std::move(kept));
}

std::vector<TaskItem> task_items_of(const vault_store::ScanFrom& from) {
  std::vector<TaskItem> items;
  const OpenTaskList list = open_task_list_of(from);
  list.for_each(0, list.tasks(), [&](const OpenTask& t) {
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

Result<OpenTaskList> open_task_list_inside_vault(const std::filesystem::path& root) {
  return open_task_list_of(vault_store::ScanFrom::vault_inside(root));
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
