// History snapshots: earlier texts of notes, kept in the vault so that the user can look
// at and restore them and the agent views can show what an agent changed.
//
// A note's history folder is .tamsel/history/{rel} (".md" included, one folder level per
// component of the rel). Each snapshot is a regular file there named by its time in
// milliseconds, holding the note's earlier bytes unchanged; an empty "{time}.keep" file
// beside it marks it as kept: later writes never overwrite it in place. Frequent saves make
// one rolling snapshot that is refreshed until it is two minutes old; at most 30 snapshots
// stay per note. Only regular files count as snapshots: the history folders of the notes of
// a folder named like the note (Journal/ beside Journal.md) may sit in the same place, and
// folders named by numbers are never taken, moved or pruned as snapshots.
//
// No state; every operation works on the folder's contents as it finds them. Callers check
// a rel (resolve_rel) before they call in here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "platform/clock.h"
#include "records/vault_records.h"

namespace tamsel::history {

inline constexpr std::size_t kMaxSnapshots = 30;
// A snapshot younger than this that is not kept is refreshed in place.
inline constexpr std::int64_t kRollingSnapshotMs = 120000;

// The history root of a vault: root/.tamsel/history.
std::filesystem::path history_root(const std::filesystem::path& root);

// The history folder of a rel ("\" read as a separator, as in rels). On the first access it
// moves the snapshots of the older layout (the folder named by the rel without its ".md",
// in any case) into it, each marked kept; failures of that move are ignored and the older
// folder stays. A rel that resolve_rel refuses gives a folder that never exists.
std::filesystem::path history_dir(const std::filesystem::path& root, std::string_view rel);

// The snapshot time a name stands for: an optional "+" or "-", then decimal digits, with
// no overflow. Other names (markers included) give none.
std::optional<std::int64_t> parse_snapshot_name(std::string_view name);

// The times of the snapshots in a history folder, ascending; empty when the folder is
// missing or unreadable.
std::vector<std::int64_t> list_snapshot_times(const std::filesystem::path& folder);

// Keeps `previous`, the bytes a note held before an overwrite, as a snapshot when it
// differs from the newest one: a new kept snapshot for the first one, when `keep` is set,
// or when the newest is two minutes old; otherwise the newest, unless it is kept, is
// refreshed in place. An empty previous text keeps nothing. Other "history: {}" when the
// folder cannot be created, Io when a snapshot or marker cannot be written.
Result<void> snapshot_before_write(const std::filesystem::path& root, std::string_view rel, std::string_view previous,
                                   bool keep, const platform::Clock& clock);

// Writes a new snapshot of `text` into `folder`, named by the clock's time (the next free
// millisecond when that name is taken), with its keep marker when `keep` is set, then
// prunes the folder to its newest 30 snapshots.
Result<void> write_snapshot(const std::filesystem::path& folder, std::string_view text, bool keep,
                            const platform::Clock& clock);

// The text of the snapshot `timestamp` of a note; NotFound(rel) when there is none, Io when
// it cannot be read as UTF-8 text.
Result<std::string> read_snapshot(const std::filesystem::path& root, std::string_view rel, std::int64_t timestamp);

// The snapshots of a note, newest first, with their sizes in bytes (`agent` left absent).
std::vector<HistoryEntry> list_note_history(const std::filesystem::path& root, std::string_view rel);

// The newest snapshot's time, or none when the note has no snapshot.
std::optional<std::int64_t> latest_snapshot_time(const std::filesystem::path& root, std::string_view rel);

}  // namespace tamsel::history
