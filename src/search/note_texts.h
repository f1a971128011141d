// The note texts the searches keep between calls, so that a search reads again only the
// notes that changed since it last read them.
//
// Opening, reading and closing a note costs several calls to the system; asking its size,
// last-write time and identity costs one. Every search still lists every folder it searches
// and asks every note's status, as one walk on several threads in which a folder's notes
// are asked (through the folder just listed) while other folders are being listed; a note
// whose answers are the ones kept with its text is not read.
//
// A search of the whole vault also keeps the list it walked, every note with its text, and
// asks the kernel (platform/tree_changes.h) whether anything under the notes folder changed
// since: while nothing did, the next whole search goes through that list and neither lists
// a folder nor asks a note. Any change at all, the program's own saves included, sends the
// next search on the walk again, which makes the list afresh. Where the kernel cannot tell
// (links in the tree, a network file system), every search walks.
//
// A text is kept only once its
// last write is some seconds old: a note written twice within one tick of its file
// system's clock keeps the same time, so a recent note is read afresh on every search until
// it has settled. At most `max_bytes` of texts are kept; past that the other notes are read
// every time. Notes that a search of the whole vault no longer meets are dropped. The
// searches run on several threads at once: every member is safe to call from any thread.
//
// prepare() makes the list once, on a thread of its own, shortly after a vault opens: the
// first search would otherwise read every note while the user waits for its hits. A search
// of the whole vault that comes while it runs waits for it rather than walking beside it.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/tree_changes.h"
#include "vault_store/note_scan.h"

namespace tamsel {

class NoteTexts {
 public:
  // The texts kept at most, in bytes of text: a vault of ten thousand notes of a few
  // kilobytes each fits.
  static constexpr std::size_t kMaxKeptBytes = std::size_t{64} << 20;
  // How old a note's last write must be for its text to be kept, in ms: longer than the
  // coarsest clock of a file system a vault may be kept on (two seconds).
  static constexpr std::int64_t kSettledMs = 3000;

  explicit NoteTexts(std::size_t max_bytes = kMaxKeptBytes) : max_bytes_(max_bytes) {}
  // Ends a preparing thread (it stops reading at its next batch) and waits for it.
  ~NoteTexts();
  NoteTexts(const NoteTexts&) = delete;
  NoteTexts& operator=(const NoteTexts&) = delete;

  // A note's text as read.
  struct Text {
    std::string bytes;
    bool valid_utf8 = false;
  };
  // A note of the whole vault's list, with its place in the walk and its text.
  struct Listed {
    vault_store::NoteFile file;
    vault_store::WalkOrder order;
    std::shared_ptr<const Text> text;
  };
  using Listing = std::vector<Listed>;

  // One search's pass over the notes of a walk: read_batch for each batch of the walk, from
  // several threads at once, then finish once the walk is over. `whole` says the walk
  // meets every note of the vault: then finish drops the kept notes it did not meet.
  class Scan {
   public:
    // `from` is what the walk goes through. A whole scan waits for a prepare() that is
    // reading. `stop`, once requested, leaves the notes of the batches to come unread
    // (only prepare() has one).
    Scan(NoteTexts& texts, const vault_store::ScanFrom& from, bool whole, vault_store::NoteAdmit admit,
         std::stop_token stop = {});
    Scan(const Scan&) = delete;
    Scan& operator=(const Scan&) = delete;

    // The whole vault's list when nothing under the notes folder changed since it was
    // made: it is gone through in place of the walk (read_batch and finish are then not
    // called). None when the walk must run.
    const std::shared_ptr<const Listing>& listing() const { return listing_; }

    // Hands every note of the batch that `admit` (when given) lets through to read(index,
    // note), `index` being its place in the batch and note.order its place in the walk;
    // reads only the notes whose kept text is missing or stale.
    void read_batch(vault_store::detail::ScanBatch& batch, const vault_store::detail::NoteReader& read) const;
    void finish();

   private:
    NoteTexts& texts_;
    bool whole_;
    vault_store::NoteAdmit admit_;
    std::stop_token stop_;
    std::uint64_t id_;
    std::int64_t settled_before_ms_;
    std::uint64_t drops_before_;            // the texts' drops when the scan began
    mutable std::atomic<std::size_t> met_{0};  // kept notes it met, each once
    std::shared_ptr<const Listing> listing_;
    // The list this walk makes of the whole vault, while it may still make one: the change
    // count it began at, the notes met so far and the bytes of their texts.
    std::uint64_t changes_before_ = 0;
    mutable std::mutex made_mutex_;
    mutable bool making_ = false;
    mutable Listing made_;
    mutable std::size_t made_bytes_ = 0;
  };

  // The notes and the bytes of text kept now.
  std::size_t kept_notes() const;
  std::size_t kept_bytes() const;
  // The notes of the whole vault's list held now (0 when none is held).
  std::size_t listed_notes() const;

  // After `delay`, reads every note of the vault at `root` and makes the whole vault's list,
  // on a thread of its own; returns at once. A call ends the thread of the one before (a
  // vault opened after another). Nothing is kept when `max_bytes` is 0.
  void prepare(std::filesystem::path root, std::chrono::milliseconds delay);

 private:
  // What identifies one version of a file.
  struct Stamp {
    std::uint64_t size = 0;
    std::int64_t mtime_ms = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const Stamp&, const Stamp&) = default;
  };
  struct Kept {
    Stamp stamp;
    std::shared_ptr<const Text> text;
    mutable std::atomic<std::uint64_t> seen{0};  // the last scan that met it (set under the shared lock)
  };

  // A text read by a scan, to be kept.
  struct Keeping {
    std::string key;
    Stamp stamp;
    std::shared_ptr<const Text> text;
  };
  // Keeps each text unless it would go past max_bytes_, all under one hold of the lock (a
  // hold per note makes the reading threads queue for it); the number of notes it marked
  // met by `scan` for the first time.
  std::size_t keep(std::vector<Keeping>& texts, std::uint64_t scan);
  // Drops the kept notes the whole scan `scan` did not meet; it met `met` of them.
  void drop_unseen(std::uint64_t scan, std::size_t met, std::uint64_t drops_before);
  // Under list_mutex_: watches `notes` (the one before is let go) and reads the kernel's
  // news; false when changes under it cannot be told. A change drops the list and counts.
  bool look_for_changes(const std::filesystem::path& notes);

  const std::size_t max_bytes_;
  std::atomic<std::uint64_t> scans_{0};
  mutable std::shared_mutex mutex_;
  std::unordered_map<std::string, Kept> kept_;  // by the note's rel (the stamp tells vaults apart)
  std::size_t bytes_ = 0;
  std::uint64_t drops_ = 0;  // the drop_unseen calls that dropped anything

  mutable std::mutex list_mutex_;
  std::filesystem::path watched_;                   // the notes folder watched
  std::unique_ptr<platform::TreeChanges> changes_;  // none when it cannot be watched
  std::uint64_t change_count_ = 0;                  // changes seen, and folders watched in turn
  std::shared_ptr<const Listing> listing_;

  // Held by the preparing thread while it reads: whole scans wait on it.
  std::mutex preparing_mutex_;
  std::mutex prepare_mutex_;  // guards preparing_ between calls of prepare()
  std::jthread preparing_;  // last: it ends before the members it uses go
};

// Calls fn(NoteText) for every note of the list on several threads, and returns the results
// in its order (an empty optional drops a note).
template <class R, class Fn>
std::vector<R> scan_listing(const NoteTexts::Listing& notes, Fn& fn) {
  constexpr std::size_t kChunk = 64;
  std::vector<std::optional<R>> slots(notes.size());
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t first = next.fetch_add(kChunk); first < notes.size(); first = next.fetch_add(kChunk)) {
      const std::size_t end = std::min(notes.size(), first + kChunk);
      for (std::size_t i = first; i < end; ++i) {
        const NoteTexts::Listed& listed = notes[i];
        vault_store::NoteText note{listed.file};
        note.readable = true;
        note.valid_utf8 = listed.text->valid_utf8;
        note.text = listed.text->bytes;
        note.order = &listed.order;
        slots[i] = fn(note);
      }
    }
  };
  const std::size_t threads = vault_store::scan_threads(notes.size());
  {
    std::vector<std::jthread> pool;
    if (threads > 1) pool.reserve(threads - 1);
    for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
  }
  std::vector<R> out;
  for (std::optional<R>& slot : slots) {
    if (slot) out.push_back(std::move(*slot));
  }
  return out;
}

// Calls fn(NoteText) for every note that `from` names (and that `admit`, when given, lets
// through), through `texts`, reading while the walk goes on, and returns the results in
// walk order (an empty optional drops a note). fn runs on several threads at once. `whole`
// says `from` is the whole vault.
template <class R, class Fn>
std::vector<R> scan_kept(NoteTexts& texts, const vault_store::ScanFrom& from, bool whole, Fn fn,
                         const vault_store::NoteAdmit& admit = {}) {
  NoteTexts::Scan scan(texts, from, whole, admit);
  if (scan.listing()) return scan_listing<R>(*scan.listing(), fn);
  auto read_notes = [&](vault_store::detail::ScanBatch& batch, const vault_store::detail::NoteReader& hand) {
    scan.read_batch(batch, hand);
  };
  std::vector<R> out = vault_store::detail::collect_walk<R>(from, fn, read_notes);
  scan.finish();
  return out;
}

}  // namespace tamsel
