#include "vault_store/layout.h"

#include <system_error>

#include "platform/fs.h"
#include "records/orderings.h"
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

// With `check` set, every entry that resolve_in_vault would refuse is left out with all it
// holds, and so never read: the tree as agents get it. `place` is then the folder's own.
Result<std::vector<TreeNode>> build_tree(const platform::Folder& folder, const fs::path& path, const std::string& rel,
                                         FolderCycleGuard& guard, const WalkCheck* check, const WalkPlace* place) {
  Result<std::vector<platform::Folder::Entry>> entries = folder.list();
  if (!entries) return fail(entries.error());

  std::vector<TreeNode> folders;
  std::vector<TreeNode> notes;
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
    if (check != nullptr) {
      bool is_link = entry.type == platform::Folder::Type::symlink;
      if (entry.type == platform::Folder::Type::unknown) {
        // Taken for a link when it cannot be told: a link is only ever resolved, never trusted.
        const Result<platform::FileStatus> own = folder.child_status(entry.name, platform::Follow::no);
        is_link = !own || own->is_symlink;
      }
      child_place = check->place_of(*place, path, entry.name, is_link, is_dir);
      if (!child_place->inside) continue;
    }

    if (is_dir) {
      if (!guard.enter(st->device, st->inode)) continue;
      Result<platform::Folder> child = folder.open_child(entry.name);
      if (!child) return fail(child.error());
      std::string folder_rel = child_rel(rel, name);
      Result<std::vector<TreeNode>> children =
          build_tree(*child, path / entry.name, folder_rel, guard, check, child_place ? &*child_place : nullptr);
      guard.leave();
      if (!children) return children;
      folders.push_back(TreeNode{std::move(name), std::move(folder_rel), NodeKind::Folder, std::move(*children),
                                 modified_ms(st)});
    } else {
      std::string node_rel = child_rel(rel, name);
      name.resize(name.size() - 3);  // the stem: without ".md"
      notes.push_back(TreeNode{std::move(name), std::move(node_rel), NodeKind::Note, std::nullopt, modified_ms(st)});
    }
  }

  records::stable_sort_ci(folders, [](const TreeNode& n) -> const std::string& { return n.name; });
  records::stable_sort_ci(notes, [](const TreeNode& n) -> const std::string& { return n.name; });
  folders.reserve(folders.size() + notes.size());
  for (TreeNode& note : notes) folders.push_back(std::move(note));
  return folders;
}

Result<std::vector<TreeNode>> build_tree_from(const fs::path& root, const fs::path& folder, const WalkCheck* check,
                                              const WalkPlace* place) {
  Result<std::string> rel = rel_of_path(root, folder);
  if (!rel) return fail(rel.error());
  Result<platform::Folder> opened = platform::Folder::open(folder);
  if (!opened) return fail(opened.error());
  const Result<platform::FileStatus> own = opened->own_status();
  if (!own) return fail(own.error());
  FolderCycleGuard guard;
  guard.enter(own->device, own->inode);
  return build_tree(*opened, folder, *rel, guard, check, place);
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
