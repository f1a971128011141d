#include "vault_store/note_scan.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <system_error>

#include "platform/cpus.h"

namespace tamsel::vault_store {
namespace fs = std::filesystem;

std::vector<NoteFile> list_notes(const std::filesystem::path& root) {
  std::vector<NoteFile> notes;
  walk_notes(root, [&](const std::filesystem::path& path, const std::string& rel) { notes.push_back({path, rel}); });
  return notes;
}

std::vector<NoteFile> list_notes_inside_vault(const std::filesystem::path& root) {
  std::vector<NoteFile> notes;
  walk_notes_checked(root, [&](const WalkedNote& note) {
    if (note.inside) notes.push_back({note.path, note.rel});
  });
  return notes;
}

std::vector<NoteFile> list_notes_in(const std::filesystem::path& folder, std::string_view folder_rel) {
  std::vector<NoteFile> notes;
  walk_notes_in(folder, folder_rel, [&](const std::filesystem::path& path, const std::string& rel) {
    notes.push_back({path, rel});
  });
  return notes;
}

std::size_t scan_threads(std::size_t count) {
  // Below a few dozen notes the threads cost more than the reading they share.
  if (count < 32) return 1;
  const std::size_t cores = platform::usable_cpus();
  return std::min<std::size_t>({cores, 8, count / 16});
}

bool operator<(const WalkOrder& a, const WalkOrder& b) {
  const std::size_t a_depth = a.folder_ ? a.folder_->size() : 0;
  const std::size_t b_depth = b.folder_ ? b.folder_->size() : 0;
  // Position i of a sequence: its folders' positions, then its own.
  const auto at = [](const WalkOrder& w, std::size_t depth, std::size_t i) {
    return i < depth ? (*w.folder_)[i] : w.entry_;
  };
  for (std::size_t i = 0; i <= std::min(a_depth, b_depth); ++i) {
    const std::uint32_t x = at(a, a_depth, i);
    const std::uint32_t y = at(b, b_depth, i);
    if (x != y) return x < y;
  }
  // One is a prefix of the other only when both are the same note.
  return a_depth < b_depth;
}

ScanFrom ScanFrom::vault(const fs::path& root) { return ScanFrom{root / "notes", "", false, root}; }

ScanFrom ScanFrom::vault_inside(const fs::path& root) { return ScanFrom{root / "notes", "", true, root}; }

ScanFrom ScanFrom::folder_of(const fs::path& folder, std::string_view folder_rel) {
  return ScanFrom{folder, std::string(folder_rel), false, {}};
}

namespace detail {
namespace {

// Notes per reading job: enough that a job's bookkeeping is small beside its reading, few
// enough that a folder of a handful of notes is shared between threads.
constexpr std::size_t kBatchNotes = 16;
// Tasks found in a folder's listing that are queued at once, at most: enough that the lock
// is taken rarely, few enough that other threads start on a large folder early.
constexpr std::size_t kTasksQueuedTogether = 4;
// Below this many notes, or folders, the calling thread works alone.
constexpr std::size_t kMinNotesForHelpers = 32;
constexpr std::size_t kMinFoldersForHelpers = 8;
// Folders held open at once for the batches that wait to be read from them, at most: past
// that, a walk of many large folders reads the rest by path rather than run out of
// descriptors.
constexpr std::size_t kMaxOpenFolders = 64;
// Notes listed ahead of their reading, at most, before a free thread reads rather than
// lists the next folder: the notes waiting to be read are held meanwhile, and a walk that
// ran far ahead would hold most of a large vault's.
constexpr std::size_t kNotesAhead = 2048;
// A reading thread keeps this much of its buffer between notes; a larger note's memory
// goes once it is read.
constexpr std::size_t kKeptBufferBytes = std::size_t{1} << 20;

// The reading buffer of the calling thread, while it is not in use: a `read` that starts a
// scan of its own while it looks at a note reads the inner notes into a buffer of their own.
class BufferLease {
 public:
  BufferLease() : shared_(!slot().busy) {
    if (shared_) slot().busy = true;
  }
  ~BufferLease() {
    if (!shared_) return;
    slot().busy = false;
    slot().buffer.release_beyond(kKeptBufferBytes);
  }
  BufferLease(const BufferLease&) = delete;
  BufferLease& operator=(const BufferLease&) = delete;
  platform::ReadBuffer& buffer() { return shared_ ? slot().buffer : own_; }

 private:
  struct Slot {
    platform::ReadBuffer buffer;
    bool busy = false;
  };
  static Slot& slot() {
    thread_local Slot kept;
    return kept;
  }
  bool shared_;
  platform::ReadBuffer own_;
};

// Hands the read (or unreadable) note to `read`.
void hand_over(const NoteFile& file, const WalkOrder* order, const Result<std::string_view>& bytes,
               const std::function<void(const NoteText& note)>& read) {
  NoteText note{file};
  note.order = order;
  if (bytes) {
    note.readable = true;
    note.valid_utf8 = unicode::is_valid_utf8(*bytes);
    note.text = *bytes;
  }
  read(note);
}

// One walk: folders are listed and batches of notes read as tasks of one pool. The calling
// thread works too; helpers join as soon as there is work enough to share. A folder job
// opens its folder by path when it runs, so waiting jobs hold no descriptors; it reads its
// first batch of notes itself, through the folder it has open, and leaves the others to
// whichever thread is free, holding the folder open for them while few folders are. The
// walk's order is put together afterwards from each folder's items in listing order.
class BatchWalk {
 public:
  BatchWalk(const ScanFrom& from, const BatchReader& read) : read_(read) {
    if (from.inside_only) check_.emplace(WalkCheck::of_vault(from.root));
    max_threads_ = std::min<std::size_t>(8, platform::usable_cpus());
  }

  std::vector<std::size_t> run(const ScanFrom& from) {
    FolderJob& root = jobs_.emplace_back();
    root.path = from.folder;
    root.rel = from.folder_rel;
    if (check_) root.place = check_->notes_place();
    folder_queue_.push_back(&root);
    work();
    std::vector<std::jthread> helpers;
    {
      std::lock_guard lock(mutex_);
      helpers = std::move(helpers_);
    }
    helpers.clear();
    std::vector<std::size_t> order;
    order.reserve(batches_.size());
    flatten(root, order);
    return order;
  }

 private:
  struct FolderJob {
    fs::path path;
    std::string rel;
    FolderCycleGuard on_path;  // its ancestors and itself
    std::optional<WalkPlace> place;
    std::shared_ptr<const std::vector<std::uint32_t>> key;  // the listing positions down to it
    struct Item {
      std::size_t batch = 0;       // a batch of its notes, when `folder` is none
      FolderJob* folder = nullptr;  // one of its sub-folders
    };
    std::vector<Item> items;  // in listing order
  };
  struct Batch {
    ScanBatch notes;
    std::size_t id = 0;
  };
  struct Task {
    FolderJob* folder = nullptr;
    Batch* batch = nullptr;
  };

  // Under mutex_: the next task to run, a folder first unless notes enough wait to be read.
  Task next_task() {
    if (!folder_queue_.empty() && (waiting_notes_ < kNotesAhead || batch_queue_.empty())) {
      FolderJob* folder = folder_queue_.front();
      folder_queue_.pop_front();
      return Task{folder, nullptr};
    }
    Batch* batch = batch_queue_.front();
    batch_queue_.pop_front();
    waiting_notes_ -= batch->notes.notes.size();
    return Task{nullptr, batch};
  }
  std::size_t queued() const { return folder_queue_.size() + batch_queue_.size(); }

  void work(bool helper = false) {
    std::unique_lock lock(mutex_);
    if (helper) --spawning_;
    for (;;) {
      ++idle_;
      changed_.wait(lock, [this] { return queued() != 0 || running_ == 0; });
      --idle_;
      if (queued() == 0) return;
      const Task task = next_task();
      ++running_;
      lock.unlock();
      if (task.folder != nullptr) {
        visit(*task.folder);
      } else {
        read(*task.batch);
      }
      lock.lock();
      --running_;
      if (running_ == 0 && queued() == 0) changed_.notify_all();
    }
  }

  void read(Batch& batch) {
    read_(batch.id, batch.notes);
    batch.notes = ScanBatch{};  // the batch's memory, and its hold on the folder, go as soon as it is read
  }

  // Opens the folder of `job` and lists it, unless it is already on its own path.
  void visit(FolderJob& job) {
    Result<platform::Folder> opened = platform::Folder::open(job.path);
    if (!opened) return;
    const Result<platform::FileStatus> own = opened->own_status();
    if (!own || !job.on_path.enter(own->device, own->inode)) return;
    open_folders_.fetch_add(1);
    const std::shared_ptr<const platform::Folder> folder(new platform::Folder(std::move(*opened)),
                                                         [this](const platform::Folder* f) {
                                                           delete f;
                                                           open_folders_.fetch_sub(1);
                                                         });
    if (Batch* first = list(job, folder)) read(*first);
  }

  // Lists the folder of `job`, queueing its sub-folders and batches of its notes but the
  // first, which it gives back for the caller to read. The listing is gone through a block
  // at a time as the file system gives it, and the tasks found are queued a few at a time:
  // a folder of thousands of notes is read by every thread while it is still being listed.
  // A listing that fails part way keeps what was queued of it.
  Batch* list(FolderJob& job, const std::shared_ptr<const platform::Folder>& folder) {
    const WalkCheck* check = check_ ? &*check_ : nullptr;
    const WalkPlace* place = job.place ? &*job.place : nullptr;
    std::vector<Task> found;  // made and not queued yet
    Batch* first = nullptr;
    std::uint32_t start = 0;  // the listing position of the block's first entry
    (void)folder->list_blocks([&](std::vector<platform::Folder::Entry>&& block) {
      const auto entries = std::make_shared<const std::vector<platform::Folder::Entry>>(std::move(block));
      Batch* open = nullptr;  // the batch being filled, of this block's notes
      // A batch is left to other threads once it is full.
      const auto close_open = [&] {
        if (open != nullptr && open != first) found.push_back(Task{nullptr, open});
        open = nullptr;
      };
      for (std::size_t i = 0; i < entries->size(); ++i) {
        const platform::Folder::Entry& entry = (*entries)[i];
        std::optional<WalkEntry> met = walk_entry(*folder, entry, job.path, check, place);
        if (!met) continue;
        if (met->is_dir) {
          close_open();
          auto key = std::make_shared<std::vector<std::uint32_t>>();
          if (job.key) key->reserve(job.key->size() + 1);
          if (job.key) *key = *job.key;
          key->push_back(start + static_cast<std::uint32_t>(i));
          FolderJob* child = new_folder();
          child->path = job.path / entry.name;
          child->rel = child_rel(job.rel, met->name);
          child->on_path = job.on_path;
          child->place = std::move(met->place);
          child->key = std::move(key);
          job.items.push_back(FolderJob::Item{0, child});
          found.push_back(Task{child, nullptr});
        } else {
          // Outside notes are left out; outside folders are walked, as they may link back in.
          if (check != nullptr && !(met->place && met->place->inside)) continue;
          if (open == nullptr) {
            open = new_batch();
            open->notes.folder_path = &job.path;
            open->notes.folder_rel = &job.rel;
            open->notes.folder_key = job.key;
            open->notes.listing = entries;
            open->notes.listing_start = start;
            job.items.push_back(FolderJob::Item{open->id, nullptr});
            if (first == nullptr) {
              first = open;
              open->notes.folder = folder;
            }
          }
          open->notes.notes.push_back(static_cast<std::uint32_t>(i));
          if (open->notes.notes.size() == kBatchNotes) close_open();
        }
        if (found.size() >= kTasksQueuedTogether) queue(found, folder);
      }
      close_open();
      queue(found, folder);
      start += static_cast<std::uint32_t>(entries->size());
    });
    return first;
  }

  // Queues the tasks found in the folder and clears the list.
  void queue(std::vector<Task>& found, const std::shared_ptr<const platform::Folder>& folder) {
    if (found.empty()) return;
    // Batches left to other threads read through the folder while few folders are open.
    const bool share_folder = open_folders_.load() <= kMaxOpenFolders;
    std::lock_guard lock(mutex_);
    for (const Task& task : found) {
      if (task.folder != nullptr) {
        ++folders_;
        folder_queue_.push_front(task.folder);  // listed first: a folder listed is more work to share
      } else {
        if (share_folder) task.batch->notes.folder = folder;
        notes_ += task.batch->notes.notes.size();
        waiting_notes_ += task.batch->notes.notes.size();
        batch_queue_.push_back(task.batch);
      }
    }
    found.clear();
    add_helpers();
    changed_.notify_all();
  }

  // Under mutex_: one more thread for each queued task no thread is waiting for.
  void add_helpers() {
    if (notes_ < kMinNotesForHelpers && folders_ < kMinFoldersForHelpers) return;
    while (helpers_.size() + 1 < max_threads_ && queued() > idle_ + spawning_) {
      try {
        helpers_.emplace_back([this] { work(true); });
        ++spawning_;
      } catch (const std::system_error&) {
        max_threads_ = helpers_.size() + 1;
        return;
      }
    }
  }

  FolderJob* new_folder() {
    std::lock_guard lock(mutex_);
    return &jobs_.emplace_back();
  }

  Batch* new_batch() {
    std::lock_guard lock(mutex_);
    Batch& batch = batches_.emplace_back();
    batch.id = batches_.size() - 1;
    return &batch;
  }

  static void flatten(const FolderJob& job, std::vector<std::size_t>& order) {
    for (const FolderJob::Item& item : job.items) {
      if (item.folder != nullptr) {
        flatten(*item.folder, order);
      } else {
        order.push_back(item.batch);
      }
    }
  }

  const BatchReader& read_;
  std::optional<WalkCheck> check_;
  std::size_t max_threads_ = 1;
  std::atomic<std::size_t> open_folders_{0};

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<FolderJob> jobs_;  // stable addresses
  std::deque<Batch> batches_;   // stable addresses
  std::deque<FolderJob*> folder_queue_;  // waiting to be listed
  std::deque<Batch*> batch_queue_;       // waiting to be read
  std::size_t waiting_notes_ = 0;        // the notes of batch_queue_
  std::vector<std::jthread> helpers_;
  std::size_t running_ = 0;
  std::size_t idle_ = 0;      // threads waiting for a task
  std::size_t spawning_ = 0;  // helpers started that have not asked for a task yet
  std::size_t notes_ = 0;     // notes queued so far
  std::size_t folders_ = 0;   // folders queued so far
};

}  // namespace

void read_listed_note(const NoteFile& file, const std::function<void(const NoteText& note)>& read) {
  BufferLease lease;
  hand_over(file, nullptr, lease.buffer().read_file(file.path), read);
}

namespace {

// Sets `rel` to the rel of the note at `index` in the batch, reusing its memory.
void set_batch_rel(const ScanBatch& batch, std::size_t index, std::string& rel) {
  const std::string& name = (*batch.listing)[batch.notes[index]].name;
  rel.assign(*batch.folder_rel);
  if (!rel.empty()) rel.push_back('/');
  // The name as the walk gives it (walk_entry): repaired when it is not UTF-8.
  if (unicode::is_valid_utf8(name)) {
    rel.append(name);
  } else {
    rel.append(unicode::repair_utf8(name));
  }
}

}  // namespace

std::string batch_rel(const ScanBatch& batch, std::size_t index) {
  std::string rel;
  set_batch_rel(batch, index, rel);
  return rel;
}

void batch_path(const ScanBatch& batch, std::size_t index, std::filesystem::path& path) {
  path = *batch.folder_path;
  path /= (*batch.listing)[batch.notes[index]].name;
}

void read_batch_entries(const ScanBatch& batch, std::span<const platform::Folder::Entry* const> entries,
                        const std::function<void(std::size_t index, const Result<std::string_view>& bytes)>& fn) {
  BufferLease lease;
  batch.folder->read_children(entries, lease.buffer(), fn);
}

void read_batch(ScanBatch& batch, const NoteAdmit& admit, const NoteReader& read) {
  NoteFile file;  // its path and rel made in the same memory from note to note
  if (!batch.folder) {
    for (std::size_t i = 0; i < batch.notes.size(); ++i) {
      batch_path(batch, i, file.path);
      set_batch_rel(batch, i, file.rel);
      if (admit && !admit(file)) continue;
      const WalkOrder order(batch.folder_key, batch.listing_start + batch.notes[i]);
      BufferLease lease;
      hand_over(file, &order, lease.buffer().read_file(file.path), [&](const NoteText& note) { read(i, note); });
    }
    return;
  }
  // Through the folder the walk keeps open, the batch's notes are read together.
  std::vector<const platform::Folder::Entry*> entries;
  std::vector<std::size_t> places;  // of the entries in the batch
  entries.reserve(batch.notes.size());
  places.reserve(batch.notes.size());
  for (std::size_t i = 0; i < batch.notes.size(); ++i) {
    if (admit) {
      batch_path(batch, i, file.path);
      set_batch_rel(batch, i, file.rel);
      if (!admit(file)) continue;
    }
    entries.push_back(&(*batch.listing)[batch.notes[i]]);
    places.push_back(i);
  }
  read_batch_entries(batch, entries, [&](std::size_t k, const Result<std::string_view>& bytes) {
    const std::size_t i = places[k];
    batch_path(batch, i, file.path);
    set_batch_rel(batch, i, file.rel);
    const WalkOrder order(batch.folder_key, batch.listing_start + batch.notes[i]);
    hand_over(file, &order, bytes, [&](const NoteText& note) { read(i, note); });
  });
}

std::vector<std::size_t> walk_batches(const ScanFrom& from, const BatchReader& read) {
  BatchWalk walk(from, read);
  return walk.run(from);
}

}  // namespace detail
}  // namespace tamsel::vault_store
