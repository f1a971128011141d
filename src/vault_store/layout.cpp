#include "vault_store/layout.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/cpus.h"
#include "platform/fs.h"
#include "base/text.h"
#include "base/unicode.h"
#include "vault_store/paths.h"
#include "vault_store/walk.h"

namespace tamsel::vault_store {
namespace fs = std::filesystem;

namespace {

std::int64_t modified_ms(const Result<platform::FileStatus>& st) {
  if (!st || !st->exists || st->mtime_ms < 0) return 0;
  return st->mtime_ms;
}

Result<void> create_folders(const fs::path& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  if (ec) return fail(AppError::io(ec));
  return {};
}

// --- Building the tree ------------------------------------------------------------------
//
// Most of a tree's cost is a stat per note, which several threads share well: the folders
// are listed as jobs by a few threads, each job queueing its sub-folders, and the tree is put
// together afterwards in listing order, so it, and the first failure met, are what one
// thread listing folder after folder, depth first, would give. A job opens its folder by
// path when it runs, so waiting jobs hold no descriptors.

// Two threads halve the time of the stats; more took a little less time on 100,000 notes
// but more CPU time on small vaults, each thread with memory of its own to fault in.
constexpr std::size_t kMaxTreeThreads = 2;

// One folder of the tree.
struct FolderJob {
  fs::path path;
  std::string rel;
  FolderCycleGuard on_path;  // its ancestors and itself
  std::optional<WalkPlace> place;

  Result<void> listed{};        // the folder could not be opened or listed
  std::vector<TreeNode> nodes;  // its folders and notes in listing order, folders without children yet
  struct Child {
    std::size_t node;
    FolderJob* job;
  };
  std::vector<Child> children;  // its sub-folders in listing order
};

// The jobs of one tree and the threads that run them. With `check` set, every entry that
// resolve_in_vault would refuse is left out with all it holds, and so never read: the tree
// as agents get it.
class TreeBuilder {
 public:
  explicit TreeBuilder(const WalkCheck* check) : check_(check) {}

  Result<std::vector<TreeNode>> build(const fs::path& folder, std::string rel, std::optional<WalkPlace> place) {
    FolderJob& root = jobs_.emplace_back();
    root.path = folder;
    root.rel = std::move(rel);
    root.place = std::move(place);
    const Result<platform::Folder> opened = platform::Folder::open(folder);
    if (!opened) return fail(opened.error());
    const Result<platform::FileStatus> own = opened->own_status();
    if (!own) return fail(own.error());
    root.on_path.enter(own->device, own->inode);
    run(root, *opened);

    // Helpers only for a tree with folders enough to share; the calling thread works too.
    std::vector<std::jthread> helpers;
    const std::size_t threads = std::min<std::size_t>(kMaxTreeThreads, platform::usable_cpus());
    for (std::size_t i = 1; i < threads && i < queued(); ++i) {
      try {
        helpers.emplace_back([this] { work(); });
      } catch (const std::system_error&) {
        break;
      }
    }
    work();
    helpers.clear();
    return assemble(root);
  }

 private:
  std::size_t queued() {
    std::lock_guard lock(mutex_);
    return queue_.size();
  }

  // Runs queued jobs until none is queued and none is running.
  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return !queue_.empty() || running_ == 0; });
      if (queue_.empty()) return;
      FolderJob* job = queue_.front();
      queue_.pop_front();
      ++running_;
      lock.unlock();
      Result<platform::Folder> opened = platform::Folder::open(job->path);
      if (opened) {
        run(*job, *opened);
      } else {
        job->listed = fail(opened.error());
      }
      lock.lock();
      --running_;
      changed_.notify_all();
    }
  }

  // Lists the folder of `job` and queues its sub-folders.
  void run(FolderJob& job, const platform::Folder& folder) {
    Result<std::vector<platform::Folder::Entry>> entries = folder.list();
    if (!entries) {
      job.listed = fail(entries.error());
      return;
    }
    job.nodes.reserve(entries->size());
    std::vector<FolderJob*> found;
    for (const platform::Folder::Entry& entry : *entries) {
      std::string name = unicode::repair_utf8(entry.name);
      if (is_walk_hidden_name(name)) continue;
      const bool note_name = has_note_extension(name);
      // A plain file that is not a note needs no stat: it cannot be a folder.
      if (!note_name && entry.type != platform::Folder::Type::folder &&
          entry.type != platform::Folder::Type::symlink && entry.type != platform::Folder::Type::unknown) {
        continue;
      }

      const Result<platform::FileStatus> st = folder.child_status(entry.name, platform::Follow::yes);
      const bool is_dir = st && st->is_dir;
      if (!is_dir && !note_name) continue;

      std::optional<WalkPlace> child_place;
      if (check_ != nullptr) {
        bool is_link = entry.type == platform::Folder::Type::symlink;
        if (entry.type == platform::Folder::Type::unknown) {
          // Taken for a link when it cannot be told: a link is only ever resolved, never trusted.
          const Result<platform::FileStatus> own = folder.child_status(entry.name, platform::Follow::no);
          is_link = !own || own->is_symlink;
        }
        child_place = check_->place_of(*job.place, job.path, entry.name, is_link, is_dir);
        if (!child_place->inside) continue;
      }

      if (is_dir) {
        // A folder already on the path is a link back to it: left out.
        FolderCycleGuard on_path = job.on_path;
        if (!on_path.enter(st->device, st->inode)) continue;
        std::string folder_rel = child_rel(job.rel, name);
        FolderJob* child = new_job(job.path / entry.name, folder_rel, std::move(on_path), std::move(child_place));
        job.children.push_back(FolderJob::Child{job.nodes.size(), child});
        found.push_back(child);
        job.nodes.push_back(TreeNode{std::move(name), std::move(folder_rel), NodeKind::Folder,
                                     std::vector<TreeNode>{}, modified_ms(st)});
      } else {
        std::string node_rel = child_rel(job.rel, name);
        name.resize(name.size() - 3);  // the stem: without ".md"
        job.nodes.push_back(
            TreeNode{std::move(name), std::move(node_rel), NodeKind::Note, std::nullopt, modified_ms(st)});
      }
    }
    if (found.empty()) return;
    std::lock_guard lock(mutex_);
    for (FolderJob* child : found) queue_.push_back(child);
    changed_.notify_all();
  }

  FolderJob* new_job(fs::path path, std::string rel, FolderCycleGuard on_path, std::optional<WalkPlace> place) {
    std::lock_guard lock(mutex_);
    FolderJob& job = jobs_.emplace_back();
    job.path = std::move(path);
    job.rel = std::move(rel);
    job.on_path = std::move(on_path);
    job.place = std::move(place);
    return &job;
  }

  // The folder's nodes with their children, sorted: folders first, then notes, each group in
  // name_less_ci order with equal names in listing order. The first failure in listing
  // order, depth first, fails it.
  static Result<std::vector<TreeNode>> assemble(FolderJob& job) {
    if (!job.listed) return fail(job.listed.error());
    for (const FolderJob::Child& child : job.children) {
      Result<std::vector<TreeNode>> children = assemble(*child.job);
      if (!children) return children;
      job.nodes[child.node].children = std::move(*children);
    }
    std::vector<NameKey> order;
    order.reserve(job.nodes.size());
    std::vector<std::string> lowered;  // never grows past its first capacity: keys look into it
    lowered.reserve(job.nodes.size());
    for (std::size_t i = 0; i < job.nodes.size(); ++i) order.push_back(NameKey::of(job.nodes[i], i, lowered));
    std::stable_sort(order.begin(), order.end(), [](const NameKey& a, const NameKey& b) {
      if (a.folder != b.folder) return a.folder;
      return a.less_ci(b);
    });
    // The nodes are put in that order where they are, one cycle of the permutation after
    // another, rather than moved into a second list as large.
    std::vector<std::size_t> from(order.size());
    for (std::size_t k = 0; k < order.size(); ++k) from[k] = order[k].index;
    for (std::size_t start = 0; start < from.size(); ++start) {
      if (from[start] == start) continue;
      TreeNode held = std::move(job.nodes[start]);
      std::size_t at = start;
      while (from[at] != start) {
        const std::size_t next = from[at];
        job.nodes[at] = std::move(job.nodes[next]);
        from[at] = at;
        at = next;
      }
      job.nodes[at] = std::move(held);
      from[at] = at;
    }
    return std::move(job.nodes);
  }

  // A node's place in name_less_ci order, made without a lower-cased copy of an ASCII name
  // (nearly every name): such a name is lower-cased byte by byte as it is compared. Any other
  // name is lower-cased once. Lower-casing a lowered or ASCII text byte by byte changes
  // nothing, so both kinds compare as their full lower-cased forms would.
  struct NameKey {
    std::string_view text;  // the name when ASCII, else its lower-cased form in `lowered`
    std::size_t index = 0;
    bool folder = false;

    static NameKey of(const TreeNode& node, std::size_t index, std::vector<std::string>& lowered) {
      NameKey key{node.name, index, node.kind == NodeKind::Folder};
      if (!unicode::is_ascii(node.name)) key.text = lowered.emplace_back(unicode::to_lower(node.name));
      return key;
    }
    bool less_ci(const NameKey& other) const {
      const std::size_t common = std::min(text.size(), other.text.size());
      for (std::size_t i = 0; i < common; ++i) {
        const auto x = static_cast<unsigned char>(text::ascii_lower(text[i]));
        const auto y = static_cast<unsigned char>(text::ascii_lower(other.text[i]));
        if (x != y) return x < y;
      }
      return text.size() < other.text.size();
    }
  };

  const WalkCheck* check_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<FolderJob> jobs_;       // stable addresses
  std::deque<FolderJob*> queue_;     // waiting to run
  std::size_t running_ = 0;
};

Result<std::vector<TreeNode>> build_tree_from(const fs::path& root, const fs::path& folder, const WalkCheck* check,
                                              const WalkPlace* place) {
  Result<std::string> rel = rel_of_path(root, folder);
  if (!rel) return fail(rel.error());
  TreeBuilder builder(check);
  return builder.build(folder, std::move(*rel), place ? std::optional<WalkPlace>(*place) : std::nullopt);
}

}  // namespace

bool is_vault_folder(const fs::path& folder) {
  return platform::is_folder(folder / ".tamsel") || platform::is_folder(folder / ".skeld");
}

Result<void> ensure_vault_layout(const fs::path& root) {
  if (!platform::is_folder(root)) return fail(AppError::vault_missing(unicode::repair_utf8(root.native())));

  // The application folder's former name: moved into place once, never over a present one.
  const fs::path app_folder = root / ".tamsel";
  const fs::path former = root / ".skeld";
  if (!platform::entry_exists_no_follow(app_folder) && platform::is_folder(former)) {
    std::error_code ec;
    fs::rename(former, app_folder, ec);
    if (ec) return fail(AppError::io(ec));
  }

  for (const fs::path& folder : {root / "notes", app_folder / "assets", app_folder / "templates"}) {
    if (Result<void> made = create_folders(folder); !made) return made;
  }
  return {};
}

Result<std::vector<TreeNode>> list_note_tree(const fs::path& root) {
  const fs::path notes = root / "notes";
  if (!platform::is_folder(notes)) return fail(AppError::vault_missing(unicode::repair_utf8(root.native())));
  return build_note_tree(root, notes);
}

Result<std::vector<TreeNode>> build_note_tree(const fs::path& root, const fs::path& folder) {
  return build_tree_from(root, folder, nullptr, nullptr);
}

Result<std::vector<TreeNode>> list_note_tree_inside_vault(const fs::path& root) {
  const fs::path notes = root / "notes";
  if (!platform::is_folder(notes)) return fail(AppError::vault_missing(unicode::repair_utf8(root.native())));
  const WalkCheck check = WalkCheck::of_vault(root);
  const WalkPlace place = check.notes_place();
  // A notes folder that cannot be resolved refuses every rel: nothing is listed.
  if (!place.inside) return std::vector<TreeNode>{};
  return build_tree_from(root, notes, &check, &place);
}

std::vector<fs::path> list_note_files(const fs::path& root) {
  std::vector<fs::path> files;
  walk_notes(root, [&](const fs::path& path, const std::string&) { files.push_back(path); });
  return files;
}

}  // namespace tamsel::vault_store
