#include "vault_store/history.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <limits>
#include <system_error>
#include <unistd.h>

#include "platform/file_io.h"
#include "platform/fs.h"
#include "vault_store/paths.h"
#include "records/orderings.h"
#include "base/text.h"

namespace tamsel::history {
namespace fs = std::filesystem;

namespace {

// A snapshot as found in a folder: its time and the name that stands for it ("+5" and "5"
// both stand for 5).
struct Snapshot {
  std::int64_t time = 0;
  std::string name;
};

// The snapshots of a folder, oldest first. Only regular files count, links not followed.
std::vector<Snapshot> list_snapshots(const fs::path& folder) {
  std::vector<Snapshot> out;
  Result<platform::Folder> opened = platform::Folder::open(folder);
  if (!opened) return out;
  Result<std::vector<platform::Folder::Entry>> entries = opened->list();
  if (!entries) return out;
  for (platform::Folder::Entry& entry : *entries) {
    const std::optional<std::int64_t> time = parse_snapshot_name(entry.name);
    if (!time) continue;
    bool regular = entry.type == platform::Folder::Type::regular;
    if (entry.type == platform::Folder::Type::unknown) {
      const Result<platform::FileStatus> st = opened->child_status(entry.name, platform::Follow::no);
      regular = st && st->is_regular;
    }
    if (regular) out.push_back(Snapshot{*time, std::move(entry.name)});
  }
  std::ranges::stable_sort(out, {}, &Snapshot::time);
  return out;
}

fs::path marker_path(const fs::path& folder, std::int64_t time) {
  return folder / (std::to_string(time) + ".keep");
}

bool is_regular_file(const fs::path& path, platform::Follow follow) {
  const Result<platform::FileStatus> st = platform::status(path, follow);
  return st && st->is_regular;
}

// The empty keep marker of a snapshot; an existing marker stays as it is.
Result<void> write_marker(const fs::path& folder, std::int64_t time) {
  return platform::append_file(marker_path(folder, time), "");
}

// now - then >= kRollingSnapshotMs, without overflow; a snapshot stamped later than now is
// young.
bool is_aged(std::int64_t now, std::int64_t then) {
  if (then > now) return false;
  const std::uint64_t age = static_cast<std::uint64_t>(now) - static_cast<std::uint64_t>(then);
  return age >= static_cast<std::uint64_t>(kRollingSnapshotMs);
}

void prune(const fs::path& folder) {
  const std::vector<Snapshot> snapshots = list_snapshots(folder);
  if (snapshots.size() <= kMaxSnapshots) return;
  const std::size_t excess = snapshots.size() - kMaxSnapshots;
  for (std::size_t i = 0; i < excess; ++i) {
    ::unlink((folder / snapshots[i].name).c_str());
    ::unlink(marker_path(folder, snapshots[i].time).c_str());
  }
}

// Moves the snapshots of the older layout, which named a note's history folder without
// its ".md", into the folder of today's layout.
void move_older_layout(const fs::path& root, std::string_view rel, const fs::path& folder) {
  if (rel.size() <= 2) return;
  const std::string_view tail = rel.substr(rel.size() - 3);
  if (tail[0] != '.' || text::ascii_lower(tail[1]) != 'm' || text::ascii_lower(tail[2]) != 'd') return;

  std::string older_rel(rel.substr(0, rel.size() - 3));
  std::ranges::replace(older_rel, '\\', '/');
  const fs::path older = history_root(root) / older_rel;
  if (older == folder) return;
  const Result<platform::FileStatus> st = platform::status(older, platform::Follow::yes);
  if (!st || !st->is_dir) return;
  const std::vector<Snapshot> snapshots = list_snapshots(older);
  if (snapshots.empty()) return;

  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return;
  for (const Snapshot& snapshot : snapshots) {
    const fs::path target = folder / snapshot.name;
    if (platform::entry_exists_no_follow(target)) continue;
    if (::rename((older / snapshot.name).c_str(), target.c_str()) != 0) continue;
    (void)write_marker(folder, snapshot.time);
  }
}

}  // namespace

fs::path history_root(const fs::path& root) { return root / ".tamsel" / "history"; }

fs::path history_dir(const fs::path& root, std::string_view rel) {
  // A rel the lexical check refuses (a root, a drive, "..") could lead out of the history
  // folder, and such rels do arrive from outside (agent-log lines): it has no history, and
  // nothing is moved for it.
  if (!vault_store::resolve_rel(root, rel)) return history_root(root) / ".no-history";
  std::string joined(rel);
  std::ranges::replace(joined, '\\', '/');
  const fs::path folder = joined.empty() ? history_root(root) : history_root(root) / joined;
  move_older_layout(root, rel, folder);
  return folder;
}

std::optional<std::int64_t> parse_snapshot_name(std::string_view name) {
  std::string_view digits = name;
  const bool signed_name = !digits.empty() && (digits.front() == '+' || digits.front() == '-');
  if (signed_name) digits.remove_prefix(1);
  if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  // from_chars takes a "-" but not a "+".
  const std::string_view number = name.front() == '-' ? name : digits;
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (ec != std::errc() || end != number.data() + number.size()) return std::nullopt;
  return value;
}

std::vector<std::int64_t> list_snapshot_times(const fs::path& folder) {
  std::vector<std::int64_t> times;
  for (const Snapshot& snapshot : list_snapshots(folder)) times.push_back(snapshot.time);
  return times;
}

Result<void> snapshot_before_write(const fs::path& root, std::string_view rel, std::string_view previous, bool keep,
                                   const platform::Clock& clock) {
  if (previous.empty()) return {};
  const fs::path folder = history_dir(root, rel);
  const std::vector<Snapshot> snapshots = list_snapshots(folder);
  // The first snapshot of a note is always kept.
  if (snapshots.empty()) return write_snapshot(folder, previous, true, clock);

  const Snapshot& newest = snapshots.back();
  const fs::path newest_path = folder / newest.name;
  // Compared as bytes, so a previous text that is not UTF-8 is recognised too.
  if (const Result<std::string> held = platform::read_file(newest_path); held && *held == previous) return {};

  const bool aged = keep || is_aged(clock.now_ms(), newest.time);
  if (!aged && !is_regular_file(marker_path(folder, newest.time), platform::Follow::no)) {
    return platform::write_file_atomic(newest_path, previous);
  }
  return write_snapshot(folder, previous, aged, clock);
}

Result<void> write_snapshot(const fs::path& folder, std::string_view text, bool keep, const platform::Clock& clock) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail(AppError::other("history: " + AppError::io(ec).payload()));

  // Probe for a free name; a name another writer takes in the meantime is skipped too.
  std::int64_t time = clock.now_ms();
  while (true) {
    while (platform::entry_exists_no_follow(folder / std::to_string(time)) &&
           time < std::numeric_limits<std::int64_t>::max()) {
      ++time;
    }
    const Result<void> written = platform::create_file_exclusive(folder / std::to_string(time), text);
    if (written) break;
    const IoError* io = written.error().io_error();
    if (io == nullptr || io->code != EEXIST || time == std::numeric_limits<std::int64_t>::max()) return written;
  }
  if (keep) {
    if (Result<void> marked = write_marker(folder, time); !marked) return marked;
  }
  prune(folder);
  return {};
}

Result<std::string> read_snapshot(const fs::path& root, std::string_view rel, std::int64_t timestamp) {
  const fs::path path = history_dir(root, rel) / std::to_string(timestamp);
  if (!is_regular_file(path, platform::Follow::yes)) return fail(AppError::not_found(std::string(rel)));
  return platform::read_text_file(path);
}

std::vector<HistoryEntry> list_note_history(const fs::path& root, std::string_view rel) {
  const fs::path folder = history_dir(root, rel);
  std::vector<Snapshot> snapshots = list_snapshots(folder);
  std::vector<HistoryEntry> entries;
  for (auto it = snapshots.rbegin(); it != snapshots.rend(); ++it) {
    const Result<platform::FileStatus> st = platform::status(folder / it->name, platform::Follow::no);
    if (!st || !st->is_regular) continue;
    entries.push_back(HistoryEntry{it->time, static_cast<std::int64_t>(st->size), std::nullopt});
  }
  std::ranges::stable_sort(entries, records::newest_first_less, &HistoryEntry::timestamp);
  return entries;
}

std::optional<std::int64_t> latest_snapshot_time(const fs::path& root, std::string_view rel) {
  const std::vector<std::int64_t> times = list_snapshot_times(history_dir(root, rel));
  if (times.empty()) return std::nullopt;
  return times.back();
}

}  // namespace tamsel::history
