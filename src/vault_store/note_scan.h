// Reading every note of a vault once, in parallel, for the whole-vault analyses.
//
// scan_walk walks the notes (or one folder of them) and reads them on several threads from
// the first folder listed on: folders are listed and notes read as jobs of one pool, so no
// thread waits for the whole walk before reading. scan_notes reads a list made beforehand.
// Either hands each note's bytes to a function that turns them into a per-note result. Only
// a few texts are in memory at a time, so memory does not grow with the vault beyond the
// results; the results come back in walk order whatever the thread timing, so callers that
// sort afterwards get exactly the order they would get reading one note at a time.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/fs.h"
#include "base/unicode.h"
#include "vault_store/walk.h"

namespace tamsel::vault_store {

struct NoteFile {
  std::filesystem::path path;
  std::string rel;
};

// Where a note stands in walk order, for a scan that must break ties as the walk meets the
// notes: the listing positions of the folders on the way and of the note in its folder,
// compared in turn (depth first, a folder's notes and sub-folders interleaved as listed).
class WalkOrder {
 public:
  WalkOrder() = default;
  WalkOrder(std::shared_ptr<const std::vector<std::uint32_t>> folder, std::uint32_t entry)
      : folder_(std::move(folder)), entry_(entry) {}
  friend bool operator<(const WalkOrder& a, const WalkOrder& b);

 private:
  std::shared_ptr<const std::vector<std::uint32_t>> folder_;  // none for the walk's own folder
  std::uint32_t entry_ = 0;
};

// A note as read: its bytes and whether they are valid UTF-8. A note that could not be
// read at all has `readable` false and no text. `order` is set by scan_walk only.
struct NoteText {
  const NoteFile& file;
  bool readable = false;
  bool valid_utf8 = false;
  std::string_view text;
  const WalkOrder* order = nullptr;
};

// The notes a scan_walk reads: those under `folder`, whose rel is `folder_rel`, as
// walk_notes_in meets them; with `inside_only`, only those that resolve_in_vault accepts for
// the vault at `root`, as list_notes_inside_vault gives them.
struct ScanFrom {
  std::filesystem::path folder;
  std::string folder_rel;
  bool inside_only = false;
  std::filesystem::path root;

  // Every note of the vault (walk_notes).
  static ScanFrom vault(const std::filesystem::path& root);
  // The notes of the vault inside it on disk (walk_notes_checked, outside ones left out).
  static ScanFrom vault_inside(const std::filesystem::path& root);
  // The notes under one folder (walk_notes_in).
  static ScanFrom folder_of(const std::filesystem::path& folder, std::string_view folder_rel);
};

// Decides before a note is read whether it is read at all (on the reading threads).
using NoteAdmit = std::function<bool(const NoteFile& file)>;

// The notes of the vault in walk order.
std::vector<NoteFile> list_notes(const std::filesystem::path& root);
// The notes of the vault that resolve_in_vault accepts, in walk order: those reached through
// a link that leads out of the vault are left out (walk_notes_checked: one look on disk per
// link, none per note).
std::vector<NoteFile> list_notes_inside_vault(const std::filesystem::path& root);
// The notes under `folder` (whose rel is `folder_rel`) in walk order, as walk_notes_in visits
// them.
std::vector<NoteFile> list_notes_in(const std::filesystem::path& folder, std::string_view folder_rel);

// How many threads read notes for `count` notes: one for small vaults.
std::size_t scan_threads(std::size_t count);

namespace detail {

// Reads the listed note into the calling thread's buffer and hands it to `read`.
void read_listed_note(const NoteFile& file, const std::function<void(const NoteText& note)>& read);

// Notes met next to each other in one folder, read as one job: opened relative to the
// listed folder while the walk keeps it open, else by path. The notes are named by their
// places in a block of the folder's listing, which the block's batches share until the last
// is read: a large walk lists notes ahead of reading them, and a copy of each name and rel
// would be allocations apiece.
struct ScanBatch {
  const std::filesystem::path* folder_path = nullptr;
  const std::string* folder_rel = nullptr;
  std::shared_ptr<const platform::Folder> folder;
  std::shared_ptr<const std::vector<std::uint32_t>> folder_key;  // the folder's place in walk order
  std::shared_ptr<const std::vector<platform::Folder::Entry>> listing;  // a block of the folder's listing
  std::uint32_t listing_start = 0;  // the place in the folder's listing of the block's first entry
  std::vector<std::uint32_t> notes;  // their places in the block
};

// The rel of the note at `index` in the batch, as the walk gives it (the name repaired when
// it is not UTF-8).
std::string batch_rel(const ScanBatch& batch, std::size_t index);
// Sets `path` to the path of the note at `index` in the batch, reusing its memory: a path
// made afresh for every note costs allocations apiece.
void batch_path(const ScanBatch& batch, std::size_t index, std::filesystem::path& path);

// Reads `entries` of the batch's open folder one after another through the calling thread's
// buffer, as platform::Folder::read_children does.
void read_batch_entries(const ScanBatch& batch, std::span<const platform::Folder::Entry* const> entries,
                        const std::function<void(std::size_t index, const Result<std::string_view>& bytes)>& fn);

using NoteReader = std::function<void(std::size_t index, const NoteText& note)>;

// Reads, one after another into the calling thread's buffer, the notes of the batch that
// `admit` (when given) lets through, and hands each to `read` with its index in the batch,
// in batch order (as every reader of batches does: collect_walk keeps their order).
void read_batch(ScanBatch& batch, const NoteAdmit& admit, const NoteReader& read);

using BatchReader = std::function<void(std::size_t id, ScanBatch& batch)>;

// Walks as `from` says on a pool of threads, handing each batch to `read` (on any thread,
// several at once) as soon as its folder is listed. Gives the batch ids in walk order.
std::vector<std::size_t> walk_batches(const ScanFrom& from, const BatchReader& read);

// Walks as `from` says, letting read_notes(batch, hand) hand each note it reads of a batch
// to hand(index, note), and returns fn(note)'s results in walk order (an empty optional
// drops a note). Both run on several threads at once.
template <class R, class Fn, class ReadNotes>
std::vector<R> collect_walk(const ScanFrom& from, Fn& fn, ReadNotes& read_notes) {
  std::mutex mutex;
  // By batch id, only the results kept: the notes are handed over in batch order, and a
  // slot for every note, most of them empty in a search, would cost a large vault's walk
  // memory by the note.
  std::vector<std::vector<R>> done;
  const std::vector<std::size_t> order = walk_batches(from, [&](std::size_t id, ScanBatch& batch) {
    std::vector<R> results;
    read_notes(batch, NoteReader([&](std::size_t, const NoteText& note) {
      if (std::optional<R> r = fn(note)) results.push_back(std::move(*r));
    }));
    std::lock_guard lock(mutex);
    if (done.size() <= id) done.resize(id + 1);
    done[id] = std::move(results);
  });
  // Made at its size: a list of a large vault grown as it goes would take about twice its
  // size in fresh memory.
  std::size_t kept = 0;
  for (const std::size_t id : order) kept += done[id].size();
  std::vector<R> out;
  out.reserve(kept);
  for (const std::size_t id : order) {
    for (auto&& r : done[id]) out.push_back(std::move(r));
    done[id] = std::vector<R>{};
  }
  return out;
}

}  // namespace detail

// Calls fn(NoteText) for every note and returns the results in walk order (an empty
// optional drops a note). fn runs on several threads at once: it must not touch shared
// state without its own lock.
template <class R, class Fn>
std::vector<R> scan_notes(const std::vector<NoteFile>& notes, Fn fn) {
  std::vector<std::optional<R>> slots(notes.size());
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next.fetch_add(1); i < notes.size(); i = next.fetch_add(1)) {
      detail::read_listed_note(notes[i], [&](const NoteText& note) { slots[i] = fn(note); });
    }
  };
  const std::size_t threads = scan_threads(notes.size());
  if (threads <= 1) {
    work();
  } else {
    std::vector<std::jthread> pool;
    pool.reserve(threads - 1);
    for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
  }
  std::vector<R> out;
  out.reserve(notes.size());
  for (auto& slot : slots) {
    if (slot) out.push_back(std::move(*slot));
  }
  return out;
}

// Calls fn(NoteText) for every note that `from` names (and `admit`, when given, lets
// through), reading while the walk goes on, and returns the results in walk order (an
// empty optional drops a note). fn runs on several threads at once: it must not touch
// shared state without its own lock.
template <class R, class Fn>
std::vector<R> scan_walk(const ScanFrom& from, Fn fn, const NoteAdmit& admit = {}) {
  auto read_notes = [&](detail::ScanBatch& batch, const detail::NoteReader& hand) {
    detail::read_batch(batch, admit, hand);
  };
  return detail::collect_walk<R>(from, fn, read_notes);
}

template <class R, class Fn>
std::vector<R> scan_notes(const std::filesystem::path& root, Fn fn) {
  return scan_walk<R>(ScanFrom::vault(root), std::move(fn));
}

}  // namespace tamsel::vault_store
