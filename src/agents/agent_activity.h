// The answers behind the agent activity views of the desktop application: the feed of
// recent agent events, following the log as it grows, which notes agents changed lately,
// the texts around one agent write, what an agent changed while it worked on a task,
// which versions of a note's history an agent wrote, and who wrote a note a moment ago.
//
// Each function reads the vault's agent log afresh (agent_log.h does the reading; this
// module shapes the answers) and gives the command's answer as compact JSON text. None
// fails: an unreadable log counts as empty, an unreadable snapshot as null. A rel that the
// agents' path rules refuse (a ".." or a root, or a link leading outside the notes folder,
// as a damaged or hostile log line may carry) names no note and no history: nothing
// outside the vault is read, and task_changes leaves such a note out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace tamsel::agent_activity {

// The window of `recent_agent_write`: a write at most this old names its agent.
inline constexpr std::int64_t kRecentWriteWindowMs = 120'000;

// `agent_activity`: the last `limit` events of the log, newest first: [Event, ...].
std::string agent_activity(const std::filesystem::path& root, std::uint64_t limit);

// `agent_activity_tail`: the events of the complete lines after byte `offset` and the
// offset to ask for next: {"events":[...],"offset":N}.
std::string agent_activity_tail(const std::filesystem::path& root, std::uint64_t offset);

// `agent_writes_since`: per note, its latest agent write after `since`, newest first:
// [{"rel","agent","at"}, ...].
std::string agent_writes_since(const std::filesystem::path& root, std::int64_t since);

// `agent_write_change`: [before text or null, after text or null] of one `write` event of
// `rel` at `at` whose replaced text is in snapshot `before` (none: it was empty).
std::string agent_write_change(const std::filesystem::path& root, std::string_view rel,
                               std::optional<std::int64_t> before, std::int64_t at);

// `task_changes`: [{"rel","before","after"}, ...] of the notes `agent` wrote while it
// worked on task (`rel`, `title`) closed at `closed_ms`, or null when it never claimed it.
std::string task_changes(const std::filesystem::path& root, std::string_view agent, std::string_view rel,
                         std::string_view title, std::int64_t closed_ms);

// `recent_agent_write`: the name of the agent that wrote `rel` in the last two minutes,
// or null.
std::string recent_agent_write(const std::filesystem::path& root, std::string_view rel,
                               const platform::Clock& clock);

// `note_history`: the note's history entries, newest first, each with the agent whose
// write produced it when the log tells: [{"timestamp","size"[,"agent"]}, ...].
std::string note_history(const std::filesystem::path& root, std::string_view rel);

}  // namespace tamsel::agent_activity
