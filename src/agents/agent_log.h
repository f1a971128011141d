// The vault's agent log: what agents claimed, wrote, called and said, one compact JSON
// `Event` a line in .tamsel/agent-log.jsonl, oldest first.
//
// Appending never fails towards its caller and keeps the log near 1 MiB by rewriting it
// to its newer half of lines once it grows past that. Every process and thread that
// appends or rotates takes an advisory lock on .tamsel/agent-log.lock (shared for an
// append, exclusive for a rotation), so a line appended while another process rotates is
// never lost. Readers take no lock: the rotation replaces the file by a rename.
//
// The agent a write or status line belongs to is always passed in: the tool layer hands the
// vault store an AgentWriteLog for each agent's calls, so the writes it makes are logged as
// that agent's whichever thread runs them. Nothing of this module fails: an unreadable log reads as empty, a damaged line costs
// only itself.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "records/agent_records.h"
#include "records/vault_records.h"
#include "vault_store/notes.h"

namespace tamsel::agent_log {

// Past this many bytes after an append, the log is cut to its newer half of lines.
inline constexpr std::uint64_t kMaxLogBytes = 1'048'576;

// root/.tamsel/agent-log.jsonl
std::filesystem::path agent_log_path(const std::filesystem::path& root);

// --- Writing ---------------------------------------------------------------------------------

// Appends one event as a line (the .tamsel folder is not created) and rotates the log
// when it has grown past kMaxLogBytes.
void append_agent_event(const std::filesystem::path& root, const Event& event);

// A `claim` event for the task `title` in `rel`, with `agent` normalised
// (normalize_agent_name; "agent" when nothing is left).
void log_agent_claim(const std::filesystem::path& root, std::string_view agent, std::string_view rel,
                     std::string_view title, const platform::Clock& clock);
// A `write` event of `agent` (as given; "agent" when empty) for `rel`. `before` is the time
// of the snapshot holding the replaced text.
void log_agent_write(const std::filesystem::path& root, std::string_view agent, std::string_view rel,
                     std::optional<std::int64_t> before, const platform::Clock& clock);
// A `status` event of `agent` (as given; "agent" when empty).
void log_agent_status(const std::filesystem::path& root, std::string_view agent, std::string_view text,
                      const platform::Clock& clock);

// The writes made for one agent: handed to the vault store with each of its writes, it logs
// them as that agent's `write` events.
class AgentWriteLog final : public vault_store::WriteObserver {
 public:
  AgentWriteLog(std::string agent, const platform::Clock& clock) : agent_(std::move(agent)), clock_(clock) {}
  const std::string& agent() const { return agent_; }
  void note_written(const std::filesystem::path& root, std::string_view rel,
                    std::optional<std::int64_t> before) const override {
    log_agent_write(root, agent_, rel, before, clock_);
  }

 private:
  std::string agent_;
  const platform::Clock& clock_;
};

// --- Reading ---------------------------------------------------------------------------------

// Every readable event of the log, in file order. Lines are cut at "\n" (a "\r" before it
// dropped); a line that is not valid UTF-8 or does not read as one Event is skipped.
std::vector<Event> read_agent_log(const std::filesystem::path& root);

// The last `limit` events, newest first.
std::vector<Event> recent_agent_events(const std::filesystem::path& root, std::uint64_t limit);

// The events of the complete lines from byte `offset` on, and the offset to ask for next
// time (just after the last "\n" taken). An offset beyond the log's end, or one that no
// longer follows a "\n" (the log was cut to its newer half and grew again), starts again at
// 0; an unfinished last line is left for the next call. Invalid UTF-8 is replaced.
EventsPage read_agent_log_tail(const std::filesystem::path& root, std::uint64_t offset);

// The agent of the newest `write` event of `rel` (compared byte for byte) whose `at` is at
// or after now minus `window_ms`; none when there is no such event.
std::optional<std::string> recent_agent_writer(const std::filesystem::path& root, std::string_view rel,
                                               std::int64_t window_ms, const platform::Clock& clock);

// For every note with a `write` event after `since` (strictly), its latest such write,
// newest first.
std::vector<AgentWrite> collect_agent_writes_since(const std::filesystem::path& root, std::int64_t since);

// Gives each `write` event of `rel`, in log order, to the history entry with the smallest
// timestamp later than the event's `at` (a later event replaces an earlier one's name).
// Entries that no event reaches are left as they are; the order is kept.
std::vector<HistoryEntry> attribute_history_to_agents(const std::filesystem::path& root, std::string_view rel,
                                                      std::vector<HistoryEntry> entries);

// The notes an agent wrote while it worked on a task, as the log tells them: `before` of
// its first write of the note in the span and `at` of its last.
struct TaskWrites {
  std::string rel;
  std::optional<std::int64_t> before;
  std::int64_t at = 0;
  friend bool operator==(const TaskWrites&, const TaskWrites&) = default;
};

// The span runs from the latest `claim` of task (`rel`, `title`) by `agent` at or before
// closed_ms + 120,000 to closed_ms + 120,000, both ends included; every `write` of that
// agent to any note inside it counts, grouped by note in the order of first writes. None
// when there is no such claim. `agent` is compared as given (already normalised).
std::optional<std::vector<TaskWrites>> collect_task_writes(const std::filesystem::path& root,
                                                           std::string_view agent, std::string_view rel,
                                                           std::string_view title, std::int64_t closed_ms);

// The texts around one `write` event of `rel` at `at`. Before: the snapshot `before` (null
// when it cannot be read), or "" when the write replaced an empty text. After: the first
// snapshot later than `at` (null when it cannot be read), or the note's current text when
// no later snapshot exists ("" when the note cannot be read).
std::pair<std::optional<std::string>, std::optional<std::string>> agent_write_texts(
    const std::filesystem::path& root, std::string_view rel, std::optional<std::int64_t> before, std::int64_t at);

// What `agent` (normalised here) changed while it worked on task (`rel`, `title`), closed at
// closed_ms: one TaskChange per note of collect_task_writes, with the text before its first
// write and after its last. None when the agent never claimed that task in time.
std::optional<std::vector<TaskChange>> collect_task_changes(const std::filesystem::path& root,
                                                            std::string_view agent, std::string_view rel,
                                                            std::string_view title, std::int64_t closed_ms);

}  // namespace tamsel::agent_log
