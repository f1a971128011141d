#include "search/note_texts.h"

#include <algorithm>
#include <mutex>
#include <thread>
#include <utility>

#include "base/unicode.h"
#include "platform/clock.h"
#include "platform/fs.h"

namespace tamsel {

namespace {

// A reading thread keeps this much of its buffer between notes.
constexpr std::size_t kKeptBufferBytes = std::size_t{1} << 20;
// Notes per job: the folder is opened once for them, and the kept texts locked once.
constexpr std::size_t kRunNotes = 32;

// The part of a note's path or rel before its last "/".
std::string_view folder_part(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return path.substr(0, slash == std::string_view::npos ? 0 : slash);
}

// The runs of notes of one folder, at most kRunNotes each, in list order.
template <class Run>
std::vector<Run> runs_of(const std::vector<vault_store::NoteFile>& notes) {
  std::vector<Run> runs;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    if (runs.empty() || runs.back().end - runs.back().begin == kRunNotes ||
        folder_part(notes[i].path.native()) != folder_part(notes[runs.back().begin].path.native())) {
      runs.push_back(Run{i, i});
    }
    runs.back().end = i + 1;
  }
  return runs;
}

}  // namespace

void NoteTexts::scan(const std::vector<vault_store::NoteFile>& notes, bool whole, const vault_store::NoteAdmit& admit,
                     const std::function<void(std::size_t index, const vault_store::NoteText& note)>& read) {
  const std::uint64_t scan = scans_.fetch_add(1) + 1;
  const std::int64_t settled_before_ms = platform::SystemClock().now_ms() - kSettledMs;
  const std::vector<Run> runs = runs_of<Run>(notes);
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    platform::ReadBuffer buffer;
    for (std::size_t i = next.fetch_add(1); i < runs.size(); i = next.fetch_add(1)) {
      scan_run(notes, runs[i], admit, buffer, scan, settled_before_ms, read);
    }
  };
  const std::size_t threads = std::min(vault_store::scan_threads(notes.size()), runs.size());
  {
    std::vector<std::jthread> pool;
    for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
  }
  // Notes the admit turned away were not met: a whole scan drops only when it met them all.
  if (whole && !admit) drop_unseen(scan);
}

void NoteTexts::scan_run(const std::vector<vault_store::NoteFile>& notes, Run run, const vault_store::NoteAdmit& admit,
                         platform::ReadBuffer& buffer, std::uint64_t scan, std::int64_t settled_before_ms,
                         const std::function<void(std::size_t index, const vault_store::NoteText& note)>& read) {
  // Asked and read through their open folder, the notes cost no walk down the whole path
  // each; when it cannot be opened, each is reached by its path.
  const Result<platform::Folder> folder = platform::Folder::open(notes[run.begin].path.parent_path());
  struct Look {
    bool admitted = false;
    std::string name;
    std::optional<Stamp> stamp;
    std::shared_ptr<const Text> kept;
  };
  std::vector<Look> looks(run.end - run.begin);
  for (std::size_t i = run.begin; i < run.end; ++i) {
    Look& look = looks[i - run.begin];
    look.admitted = !admit || admit(notes[i]);
    if (!look.admitted) continue;
    const std::string& path = notes[i].path.native();
    look.name = path.substr(path.rfind('/') + 1);
    if (max_bytes_ == 0) continue;
    const Result<platform::FileStatus> status = folder ? folder->child_status(look.name, platform::Follow::yes)
                                                       : platform::status(notes[i].path, platform::Follow::yes);
    if (status && status->exists && status->is_regular) {
      look.stamp = Stamp{status->size, status->mtime_ms, status->device, status->inode};
    }
  }
  if (max_bytes_ > 0) {
    std::shared_lock lock(mutex_);
    for (std::size_t i = run.begin; i < run.end; ++i) {
      Look& look = looks[i - run.begin];
      if (!look.stamp) continue;
      const auto at = kept_.find(notes[i].rel);
      if (at == kept_.end() || at->second.stamp != *look.stamp) continue;
      at->second.seen.store(scan, std::memory_order_relaxed);
      look.kept = at->second.text;
    }
  }
  for (std::size_t i = run.begin; i < run.end; ++i) {
    Look& look = looks[i - run.begin];
    if (!look.admitted) continue;
    vault_store::NoteText note{notes[i]};
    if (look.kept) {
      note.readable = true;
      note.valid_utf8 = look.kept->valid_utf8;
      note.text = look.kept->bytes;
      read(i, note);
      look.kept.reset();
      continue;
    }
    const Result<std::string_view> bytes =
        folder ? folder->read_child(look.name, buffer) : buffer.read_file(notes[i].path);
    if (bytes) {
      note.readable = true;
      note.valid_utf8 = unicode::is_valid_utf8(*bytes);
      note.text = *bytes;
    }
    read(i, note);
    // The stamp was taken before the read: a write in between gives the file a later time,
    // which the next search sees as a change.
    if (bytes && look.stamp && look.stamp->mtime_ms < settled_before_ms && look.stamp->size == bytes->size()) {
      keep(notes[i].rel, *look.stamp, std::make_shared<const Text>(Text{std::string(*bytes), note.valid_utf8}), scan);
    }
    buffer.release_beyond(kKeptBufferBytes);
  }
}

void NoteTexts::keep(const std::string& key, const Stamp& stamp, std::shared_ptr<const Text> text, std::uint64_t scan) {
  std::shared_ptr<const Text> replaced;  // freed after the lock is let go
  std::unique_lock lock(mutex_);
  const auto at = kept_.find(key);
  const std::size_t old_size = at == kept_.end() ? 0 : at->second.text->bytes.size();
  if (bytes_ - old_size + text->bytes.size() > max_bytes_) return;
  bytes_ = bytes_ - old_size + text->bytes.size();
  Kept& kept = at == kept_.end() ? kept_[key] : at->second;
  kept.stamp = stamp;
  replaced = std::exchange(kept.text, std::move(text));
  kept.seen.store(scan, std::memory_order_relaxed);
}

void NoteTexts::drop_unseen(std::uint64_t scan) {
  std::vector<std::shared_ptr<const Text>> dropped;  // freed after the lock is let go
  std::unique_lock lock(mutex_);
  for (auto at = kept_.begin(); at != kept_.end();) {
    // A scan that began later may have met it meanwhile: it stays.
    if (at->second.seen.load(std::memory_order_relaxed) >= scan) {
      ++at;
      continue;
    }
    bytes_ -= at->second.text->bytes.size();
    dropped.push_back(std::move(at->second.text));
    at = kept_.erase(at);
  }
}

std::size_t NoteTexts::kept_notes() const {
  std::shared_lock lock(mutex_);
  return kept_.size();
}

std::size_t NoteTexts::kept_bytes() const {
  std::shared_lock lock(mutex_);
  return bytes_;
}

}  // namespace tamsel
