#include "search/note_texts.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "base/unicode.h"
#include "platform/clock.h"
#include "platform/fs.h"

namespace tamsel {

namespace {

// A batch's reading buffer keeps this much between notes.
constexpr std::size_t kKeptBufferBytes = std::size_t{1} << 20;

}  // namespace

NoteTexts::~NoteTexts() {
  std::lock_guard lock(prepare_mutex_);
  if (preparing_.joinable()) {
    preparing_.request_stop();
    preparing_.join();
  }
}

void NoteTexts::prepare(std::filesystem::path root, std::chrono::milliseconds delay) {
  if (max_bytes_ == 0) return;
  std::lock_guard lock(prepare_mutex_);
  if (preparing_.joinable()) {
    preparing_.request_stop();
    preparing_.join();
  }
  preparing_ = std::jthread([this, root = std::move(root), delay](std::stop_token stop) {
    {
      std::mutex mutex;
      std::condition_variable_any wake;
      std::unique_lock wait(mutex);
      wake.wait_for(wait, stop, delay, [] { return false; });
      if (stop.stop_requested()) return;
    }
    std::lock_guard reading(preparing_mutex_);
    const vault_store::ScanFrom from = vault_store::ScanFrom::vault(root);
    Scan scan(*this, from, true, {}, stop);
    if (scan.listing()) return;
    auto read_notes = [&](vault_store::detail::ScanBatch& batch, const vault_store::detail::NoteReader& hand) {
      scan.read_batch(batch, hand);
    };
    auto nothing = [](const vault_store::NoteText&) -> std::optional<bool> { return std::nullopt; };
    (void)vault_store::detail::collect_walk<bool>(from, nothing, read_notes);
    // A stopped walk left notes unread: it makes no list, and drops nothing it did not meet.
    if (!stop.stop_requested()) scan.finish();
  });
}

NoteTexts::Scan::Scan(NoteTexts& texts, const vault_store::ScanFrom& from, bool whole, vault_store::NoteAdmit admit,
                      std::stop_token stop)
    : texts_(texts),
      whole_(whole),
      admit_(std::move(admit)),
      stop_(std::move(stop)),
      id_(texts.scans_.fetch_add(1) + 1),
      settled_before_ms_(platform::SystemClock().now_ms() - kSettledMs) {
  {
    std::shared_lock lock(texts.mutex_);
    drops_before_ = texts.drops_;
  }
  // Only a walk of every note, reading them all, makes or goes through the list.
  if (!whole_ || admit_ || texts.max_bytes_ == 0 || !from.folder_rel.empty() || from.inside_only) return;
  // The preparing walk's list is moments away: a second walk beside it would only slow it.
  if (!stop_.stop_possible()) {
    std::lock_guard wait(texts.preparing_mutex_);
  }
  std::lock_guard lock(texts.list_mutex_);
  if (!texts.look_for_changes(from.folder)) return;
  if (texts.listing_) {
    listing_ = texts.listing_;
    return;
  }
  making_ = true;
  changes_before_ = texts.change_count_;
}

void NoteTexts::Scan::finish() {
  // Notes the admit turned away were not met: a whole scan drops only when it met them all.
  if (whole_ && !admit_) texts_.drop_unseen(id_, met_.load(), drops_before_);
  std::lock_guard made_lock(made_mutex_);
  if (!making_) return;
  std::ranges::sort(made_, [](const Listed& a, const Listed& b) { return a.order < b.order; });
  std::lock_guard lock(texts_.list_mutex_);
  // A change during the walk may have come after the walk read the note: the list waits
  // for a walk that nothing changed under.
  if (!texts_.look_for_changes(texts_.watched_) || texts_.change_count_ != changes_before_) return;
  texts_.listing_ = std::make_shared<const Listing>(std::move(made_));
}

bool NoteTexts::look_for_changes(const std::filesystem::path& notes) {
  if (!changes_ || watched_ != notes) {
    ++change_count_;
    listing_.reset();
    changes_.reset();
    watched_ = notes;
    Result<std::unique_ptr<platform::TreeChanges>> watching = platform::TreeChanges::watch(notes);
    if (watching) changes_ = std::move(*watching);
  }
  if (!changes_) return false;
  if (changes_->changed()) {
    ++change_count_;
    listing_.reset();
  }
  if (changes_->complete()) return true;
  listing_.reset();
  return false;
}

void NoteTexts::Scan::read_batch(vault_store::detail::ScanBatch& batch, const vault_store::detail::NoteReader& read) const {
  // Asked and read through the folder the walk listed, the notes cost no walk down the
  // whole path each; when the walk has let it go, each is reached by its path.
  struct Look {
    bool admitted = false;
    std::string rel;
    std::optional<Stamp> stamp;
    std::shared_ptr<const Text> kept;
  };
  if (stop_.stop_requested()) {
    std::lock_guard lock(made_mutex_);
    making_ = false;
    made_ = Listing{};
    return;
  }
  const std::size_t count = batch.notes.size();
  const std::size_t max_bytes = texts_.max_bytes_;
  const auto entry_of = [&](std::size_t i) -> const platform::Folder::Entry& {
    return (*batch.listing)[batch.notes[i]];
  };
  vault_store::NoteFile file;  // the note at hand, its memory kept from note to note
  // A note's path is made before it is handed over only when it is asked for.
  const bool by_path = !batch.folder && max_bytes > 0;
  std::vector<Look> looks(count);
  for (std::size_t i = 0; i < count; ++i) {
    Look& look = looks[i];
    look.rel = vault_store::detail::batch_rel(batch, i);
    if (admit_ || by_path) {
      vault_store::detail::batch_path(batch, i, file.path);
      file.rel = look.rel;
    }
    look.admitted = !admit_ || admit_(file);
    if (!look.admitted || max_bytes == 0) continue;
    const Result<platform::FileStatus> status =
        by_path ? platform::status(file.path, platform::Follow::yes)
                : batch.folder->child_status(entry_of(i).name, platform::Follow::yes);
    if (status && status->exists && status->is_regular) {
      look.stamp = Stamp{status->size, status->mtime_ms, status->device, status->inode};
    }
  }
  std::size_t met = 0;
  if (max_bytes > 0) {
    std::shared_lock lock(texts_.mutex_);
    for (Look& look : looks) {
      if (!look.stamp) continue;
      const auto at = texts_.kept_.find(look.rel);
      if (at == texts_.kept_.end() || at->second.stamp != *look.stamp) continue;
      // Two names that are not UTF-8 may give one rel: the note is counted once.
      if (at->second.seen.exchange(id_, std::memory_order_relaxed) != id_) ++met;
      look.kept = at->second.text;
    }
  }
  bool making = false;
  {
    std::lock_guard lock(made_mutex_);
    making = making_;
  }
  Listing made;  // this batch's part of the list
  if (making) made.reserve(count);
  std::vector<Keeping> keeping_texts;
  // Hands the note at `i` on, from its kept text when `bytes` is none.
  const auto take = [&](std::size_t i, const Result<std::string_view>* bytes) {
    Look& look = looks[i];
    vault_store::detail::batch_path(batch, i, file.path);
    file.rel = std::move(look.rel);
    const vault_store::WalkOrder order(batch.folder_key, batch.listing_start + batch.notes[i]);
    vault_store::NoteText note{file};
    note.order = &order;
    if (bytes == nullptr) {
      note.readable = true;
      note.valid_utf8 = look.kept->valid_utf8;
      note.text = look.kept->bytes;
      read(i, note);
      if (making) made.push_back(Listed{file, order, std::move(look.kept)});
      look.kept.reset();
      return;
    }
    if (*bytes) {
      note.readable = true;
      note.valid_utf8 = unicode::is_valid_utf8(**bytes);
      note.text = **bytes;
    }
    read(i, note);
    // A note that could not be read is tried again by the next walk: no list is made.
    if (!*bytes) making = false;
    // The stamp was taken before the read: a write in between gives the file a later time,
    // which the next search sees as a change.
    const bool keeping =
        *bytes && look.stamp && look.stamp->mtime_ms < settled_before_ms_ && look.stamp->size == (*bytes)->size();
    std::shared_ptr<const Text> text;
    if (keeping || making) text = std::make_shared<const Text>(Text{std::string(**bytes), note.valid_utf8});
    if (making) made.push_back(Listed{file, order, text});
    if (keeping) keeping_texts.push_back(Keeping{file.rel, *look.stamp, std::move(text)});
  };
  if (batch.folder) {
    // The notes to read are read together through the folder; the kept ones are handed on
    // between them, in the batch's order.
    std::vector<const platform::Folder::Entry*> entries;
    std::vector<std::size_t> places;
    for (std::size_t i = 0; i < count; ++i) {
      if (!looks[i].admitted || looks[i].kept) continue;
      entries.push_back(&entry_of(i));
      places.push_back(i);
    }
    std::size_t handed = 0;  // the notes before it have been handed on
    const auto take_kept_before = [&](std::size_t end) {
      for (; handed < end; ++handed) {
        if (looks[handed].admitted && looks[handed].kept) take(handed, nullptr);
      }
    };
    vault_store::detail::read_batch_entries(batch, entries, [&](std::size_t k, const Result<std::string_view>& bytes) {
      take_kept_before(places[k]);
      take(places[k], &bytes);
      handed = places[k] + 1;
    });
    take_kept_before(count);
  } else {
    platform::ReadBuffer buffer;
    for (std::size_t i = 0; i < count; ++i) {
      if (!looks[i].admitted) continue;
      if (looks[i].kept) {
        take(i, nullptr);
        continue;
      }
      vault_store::detail::batch_path(batch, i, file.path);
      const Result<std::string_view> bytes = buffer.read_file(file.path);
      take(i, &bytes);
      buffer.release_beyond(kKeptBufferBytes);
    }
  }
  if (!keeping_texts.empty()) met += texts_.keep(keeping_texts, id_);
  if (met > 0) met_.fetch_add(met);
  std::lock_guard lock(made_mutex_);
  if (!making_) return;
  std::size_t bytes = 0;
  for (const Listed& listed : made) bytes += listed.text->bytes.size();
  // A note not read ends the list; so does a list that would hold more than the kept texts.
  if (!making || made_bytes_ + bytes > max_bytes) {
    making_ = false;
    made_ = Listing{};
    return;
  }
  made_bytes_ += bytes;
  made_.insert(made_.end(), std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
}

std::size_t NoteTexts::keep(std::vector<Keeping>& texts, std::uint64_t scan) {
  std::vector<std::shared_ptr<const Text>> replaced;  // freed after the lock is let go
  replaced.reserve(texts.size());
  std::size_t met = 0;
  std::unique_lock lock(mutex_);
  for (Keeping& keeping : texts) {
    const auto at = kept_.find(keeping.key);
    const std::size_t old_size = at == kept_.end() ? 0 : at->second.text->bytes.size();
    if (bytes_ - old_size + keeping.text->bytes.size() > max_bytes_) continue;
    bytes_ = bytes_ - old_size + keeping.text->bytes.size();
    Kept& kept = at == kept_.end() ? kept_[std::move(keeping.key)] : at->second;
    kept.stamp = keeping.stamp;
    replaced.push_back(std::exchange(kept.text, std::move(keeping.text)));
    if (kept.seen.exchange(scan, std::memory_order_relaxed) != scan) ++met;
  }
  lock.unlock();
  texts.clear();
  return met;
}

void NoteTexts::drop_unseen(std::uint64_t scan, std::size_t met, std::uint64_t drops_before) {
  std::vector<std::shared_ptr<const Text>> dropped;  // freed after the lock is let go
  std::unique_lock lock(mutex_);
  // Nothing was dropped since the scan began, so every note it met is still kept: when it
  // met as many as are kept, it met them all, and the kept notes need not be gone through.
  if (drops_ == drops_before && kept_.size() == met) return;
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
  if (!dropped.empty()) ++drops_;
}

std::size_t NoteTexts::kept_notes() const {
  std::shared_lock lock(mutex_);
  return kept_.size();
}

std::size_t NoteTexts::listed_notes() const {
  std::lock_guard lock(list_mutex_);
  return listing_ ? listing_->size() : 0;
}

std::size_t NoteTexts::kept_bytes() const {
  std::shared_lock lock(mutex_);
  return bytes_;
}

}  // namespace tamsel
