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

Result<std::vector<TreeNode>> build_tree(const platform::Folder& folder, const std::string& rel,
                                         FolderCycleGuard& guard) {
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
    if (st && st->is_dir) {
      if (!guard.enter(st->device, st->inode)) continue;
      Result<platform::Folder> child = folder.open_child(entry.name);
      if (!child) return fail(child.error());
      std::string folder_rel = child_rel(rel, name);
      Result<std::vector<TreeNode>> children = build_tree(*child, folder_rel, guard);
      guard.leave();
      if (!children) return children;
      folders.push_back(TreeNode{std::move(name), std::move(folder_rel), NodeKind::Folder, std::move(*children),
                                 modified_ms(st)});
    } else if (note_name) {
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
  Result<std::string> rel = rel_of_path(root, folder);
  if (!rel) return fail(rel.error());
  Result<platform::Folder> opened = platform::Folder::open(folder);
  if (!opened) return fail(opened.error());
  const Result<platform::FileStatus> own = opened->own_status();
  if (!own) return fail(own.error());
  FolderCycleGuard guard;
  guard.enter(own->device, own->inode);
  return build_tree(*opened, *rel, guard);
}

std::vector<fs::path> list_note_files(const fs::path& root) {
  std::vector<fs::path> files;
  walk_notes(root, [&](const fs::path& path, const std::string&) { files.push_back(path); });
  return files;
}

}  // namespace tamsel::vault_store
