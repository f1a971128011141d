#include "agents/agent_log.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "vault_store/history.h"
#include "platform/file_io.h"
#include "platform/file_lock.h"
#include "records/orderings.h"
#include "base/text.h"
#include "base/unicode.h"
#include "vault_store/notes.h"
#include "agents/agent_names.h"

namespace tamsel::agent_log {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDataFolder = ".tamsel";
constexpr std::string_view kLogName = "agent-log.jsonl";
constexpr std::string_view kRotationTempName = "agent-log.jsonl.tmp";
// Appends take this lock shared, so they run side by side (O_APPEND keeps their lines
// whole); a rotation takes it exclusive, so no append lands between its read and its rename.
constexpr std::string_view kLockName = "agent-log.lock";

// How long after a task was closed an agent's writes still count as part of it.
constexpr std::int64_t kTaskGraceMs = 120'000;

constexpr std::string_view kDefaultAgent = "agent";

// The log's lines are cut on bytes (text::split_lines), so one line that is not UTF-8 stays
// one line and does not spoil the others.
void parse_lines_into(std::string_view text, std::vector<Event>& out) {
  for (std::string_view line : text::split_lines(text)) {
    if (!unicode::is_valid_utf8(line)) continue;
    if (auto event = deserialize_event(line)) out.push_back(std::move(*event));
  }
}

std::optional<std::uint64_t> size_of(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec) return std::nullopt;
  return size;
}

// Rewrites the log to its newer half of lines. The caller holds the exclusive lock.
void rotate(const fs::path& folder) {
  const fs::path log = folder / kLogName;
  const fs::path temp = folder / kRotationTempName;
  auto bytes = platform::read_file(log);
  if (!bytes) return;
  const auto lines = text::split_lines(*bytes);
  std::string kept;
  kept.reserve(bytes->size() / 2 + 1);
  for (std::size_t i = lines.size() / 2; i < lines.size(); ++i) {
    kept.append(lines[i]);
    kept.push_back('\n');
  }
  std::error_code ec;
  fs::remove(temp, ec);  // a temporary file left by a rotation that died
  if (!platform::create_file_exclusive(temp, kept)) {
    fs::remove(temp, ec);
    return;
  }
  fs::rename(temp, log, ec);
  if (ec) fs::remove(temp, ec);
}

std::string name_or_default(std::string_view name) {
  return name.empty() ? std::string(kDefaultAgent) : std::string(name);
}

}  // namespace

fs::path agent_log_path(const fs::path& root) { return root / kDataFolder / kLogName; }

// --- Writing ---------------------------------------------------------------------------------

void append_agent_event(const fs::path& root, const Event& event) {
  const fs::path folder = root / kDataFolder;
  const fs::path log = folder / kLogName;
  std::string line = serialize_event(event);
  line.push_back('\n');
  {
    // Without the lock (an unusable lock file) the line is still appended: losing it to
    // a rotation that runs at this moment is less likely than losing it for certain.
    platform::FileLock lock(folder / kLockName, platform::FileLock::Mode::Shared);
    (void)platform::append_file(log, line);
  }
  const auto size = size_of(log);
  if (!size || *size <= kMaxLogBytes) return;
  platform::FileLock lock(folder / kLockName, platform::FileLock::Mode::Exclusive);
  // Rotating without the lock could drop another process's line; the next append that
  // gets the lock rotates instead.
  if (!lock.held()) return;
  // Another appender may have rotated while this one waited for the lock.
  const auto size_now = size_of(log);
  if (!size_now || *size_now <= kMaxLogBytes) return;
  rotate(folder);
}

void log_agent_claim(const fs::path& root, std::string_view agent, std::string_view rel, std::string_view title,
                     const platform::Clock& clock) {
  append_agent_event(root, Event{Event::Claim{clock.now_ms(), name_or_default(normalize_agent_name(agent)),
                                              std::string(rel), std::string(title)}});
}

void log_agent_write(const fs::path& root, std::string_view agent, std::string_view rel,
                     std::optional<std::int64_t> before, const platform::Clock& clock) {
  append_agent_event(root, Event{Event::Write{clock.now_ms(), name_or_default(agent), std::string(rel), before}});
}

void log_agent_status(const fs::path& root, std::string_view agent, std::string_view text,
                      const platform::Clock& clock) {
  append_agent_event(root, Event{Event::Status{clock.now_ms(), name_or_default(agent), std::string(text)}});
}

// --- Reading ---------------------------------------------------------------------------------

std::vector<Event> read_agent_log(const fs::path& root) {
  std::vector<Event> events;
  auto bytes = platform::read_file(agent_log_path(root));
  if (bytes) parse_lines_into(*bytes, events);
  return events;
}

std::vector<Event> recent_agent_events(const fs::path& root, std::uint64_t limit) {
  std::vector<Event> events = read_agent_log(root);
  std::reverse(events.begin(), events.end());
  if (events.size() > limit) events.resize(static_cast<std::size_t>(limit));
  return events;
}

EventsPage read_agent_log_tail(const fs::path& root, std::uint64_t offset) {
  std::ifstream in(agent_log_path(root), std::ios::binary);
  if (!in) return {};
  // The size of the file this stream has open, not of whatever a rotation renamed there.
  std::uint64_t length = 0;
  in.seekg(0, std::ios::end);
  if (const auto end = in.tellg(); end >= 0) length = static_cast<std::uint64_t>(end);
  in.clear();
  // An offset handed out earlier always follows a line feed. A log cut to its newer half
  // since then is shorter than the offset, or has grown again past it with the offset now
  // inside a line: both start again at 0, so the reader replaces its feed and never takes
  // the rest of a line for a line of its own.
  std::uint64_t start = offset <= length ? offset : 0;
  if (start > 0) {
    in.seekg(static_cast<std::streamoff>(start - 1), std::ios::beg);
    char before = 0;
    if (!in.get(before)) return {{}, start};
    if (before != '\n') start = 0;
  }
  in.seekg(static_cast<std::streamoff>(start), std::ios::beg);
  if (!in) return {{}, start};
  // istream::read turns a failing read (a folder in the log's place) into badbit
  // instead of letting the buffer's exception through.
  std::string bytes;
  char buffer[65536];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) return {{}, start};
  // Only complete lines: the one being written now is taken next time.
  const std::size_t last_nl = bytes.rfind('\n');
  const std::size_t taken = last_nl == std::string::npos ? 0 : last_nl + 1;
  bytes.resize(taken);
  EventsPage page;
  page.offset = start + taken;
  const std::string text = unicode::is_valid_utf8(bytes) ? std::move(bytes) : unicode::repair_utf8(bytes);
  parse_lines_into(text, page.events);
  return page;
}

std::optional<std::string> recent_agent_writer(const fs::path& root, std::string_view rel, std::int64_t window_ms,
                                               const platform::Clock& clock) {
  const std::int64_t now = clock.now_ms();
  const std::int64_t window = std::max<std::int64_t>(window_ms, 0);
  // now - window cannot overflow unless now itself lies far before the epoch.
  const std::int64_t earliest =
      now < std::numeric_limits<std::int64_t>::min() + window ? std::numeric_limits<std::int64_t>::min() : now - window;
  const std::vector<Event> events = read_agent_log(root);
  for (auto it = events.rbegin(); it != events.rend(); ++it) {
    const auto* write = std::get_if<Event::Write>(&it->data);
    if (write != nullptr && write->rel == rel && write->at >= earliest) return write->agent;
  }
  return std::nullopt;
}

std::vector<AgentWrite> collect_agent_writes_since(const fs::path& root, std::int64_t since) {
  std::vector<AgentWrite> writes;
  std::unordered_map<std::string, std::size_t> index_of_rel;
  for (const Event& event : read_agent_log(root)) {
    const auto* write = std::get_if<Event::Write>(&event.data);
    if (write == nullptr || write->at <= since) continue;
    AgentWrite record{write->rel, write->agent, write->at};
    const auto [it, inserted] = index_of_rel.try_emplace(write->rel, writes.size());
    if (inserted) {
      writes.push_back(std::move(record));
    } else {
      writes[it->second] = std::move(record);
    }
  }
  std::stable_sort(writes.begin(), writes.end(), [](const AgentWrite& a, const AgentWrite& b) {
    return records::newest_first_less(a.at, b.at);
  });
  return writes;
}

std::vector<HistoryEntry> attribute_history_to_agents(const fs::path& root, std::string_view rel,
                                                      std::vector<HistoryEntry> entries) {
  if (entries.empty()) return entries;
  for (const Event& event : read_agent_log(root)) {
    const auto* write = std::get_if<Event::Write>(&event.data);
    if (write == nullptr || write->rel != rel) continue;
    HistoryEntry* next = nullptr;
    for (HistoryEntry& entry : entries) {
      if (entry.timestamp > write->at && (next == nullptr || entry.timestamp < next->timestamp)) next = &entry;
    }
    if (next != nullptr) next->agent = write->agent;
  }
  return entries;
}

std::optional<std::vector<TaskWrites>> collect_task_writes(const fs::path& root, std::string_view agent,
                                                           std::string_view rel, std::string_view title,
                                                           std::int64_t closed_ms) {
  const std::int64_t end = closed_ms > std::numeric_limits<std::int64_t>::max() - kTaskGraceMs
                               ? std::numeric_limits<std::int64_t>::max()
                               : closed_ms + kTaskGraceMs;
  const std::vector<Event> events = read_agent_log(root);
  std::optional<std::int64_t> start;
  for (const Event& event : events) {
    const auto* claim = std::get_if<Event::Claim>(&event.data);
    if (claim != nullptr && claim->agent == agent && claim->rel == rel && claim->title == title && claim->at <= end) {
      start = std::max(start.value_or(claim->at), claim->at);
    }
  }
  if (!start) return std::nullopt;

  std::vector<TaskWrites> groups;
  std::unordered_map<std::string, std::size_t> index_of_rel;
  for (const Event& event : events) {
    const auto* write = std::get_if<Event::Write>(&event.data);
    if (write == nullptr || write->agent != agent || write->at < *start || write->at > end) continue;
    const auto [it, inserted] = index_of_rel.try_emplace(write->rel, groups.size());
    if (inserted) {
      groups.push_back(TaskWrites{write->rel, write->before, write->at});
    } else {
      groups[it->second].at = std::max(groups[it->second].at, write->at);
    }
  }
  return groups;
}

std::pair<std::optional<std::string>, std::optional<std::string>> agent_write_texts(
    const fs::path& root, std::string_view rel, std::optional<std::int64_t> before, std::int64_t at) {
  std::optional<std::string> before_text = std::string();
  if (before) {
    auto text = history::read_snapshot(root, rel, *before);
    before_text = text ? std::optional<std::string>(std::move(*text)) : std::nullopt;
  }

  // The next snapshot after the write holds what the agent left; without one, the note
  // still holds it.
  std::optional<std::int64_t> next;
  for (const HistoryEntry& entry : history::list_note_history(root, rel)) {
    if (entry.timestamp > at && (!next || entry.timestamp < *next)) next = entry.timestamp;
  }
  std::optional<std::string> after_text;
  if (next) {
    auto text = history::read_snapshot(root, rel, *next);
    if (text) after_text = std::move(*text);
  } else {
    after_text = vault_store::vault_read_note(root, rel).value_or(std::string());
  }
  return {std::move(before_text), std::move(after_text)};
}

std::optional<std::vector<TaskChange>> collect_task_changes(const fs::path& root, std::string_view agent,
                                                            std::string_view rel, std::string_view title,
                                                            std::int64_t closed_ms) {
  auto writes = collect_task_writes(root, normalize_agent_name(agent), rel, title, closed_ms);
  if (!writes) return std::nullopt;
  std::vector<TaskChange> changes;
  changes.reserve(writes->size());
  for (const TaskWrites& w : *writes) {
    auto [before, after] = agent_write_texts(root, w.rel, w.before, w.at);
    changes.push_back(TaskChange{w.rel, std::move(before), std::move(after)});
  }
  return changes;
}

}  // namespace tamsel::agent_log
