#include "vault_store/walk.h"

#include <algorithm>

#include "platform/fs.h"
#include "base/unicode.h"

namespace tamsel::vault_store {
namespace fs = std::filesystem;

namespace {

void walk_folder(const platform::Folder& folder, const fs::path& path, const std::string& rel,
                 FolderCycleGuard& guard, const NoteVisitor& visit) {
  const Result<std::vector<platform::Folder::Entry>> entries = folder.list();
  if (!entries) return;
  for (const platform::Folder::Entry& entry : *entries) {
    const std::string name = unicode::repair_utf8(entry.name);
    if (is_walk_hidden_name(name)) continue;
    const bool note_name = has_note_extension(name);

    // The listing's type settles plain files and folders; a link or an unknown type needs
    // a stat to learn what it leads to.
    bool is_dir = entry.type == platform::Folder::Type::folder;
    bool is_file = entry.type == platform::Folder::Type::regular;
    if (entry.type == platform::Folder::Type::symlink || entry.type == platform::Folder::Type::unknown) {
      const Result<platform::FileStatus> st = folder.child_status(entry.name, platform::Follow::yes);
      if (!st || !st->exists) continue;
      is_dir = st->is_dir;
      is_file = st->is_regular;
    }

    if (is_dir) {
      Result<platform::Folder> child = folder.open_child(entry.name);
      if (!child) continue;
      const Result<platform::FileStatus> own = child->own_status();
      if (!own || !guard.enter(own->device, own->inode)) continue;
      walk_folder(*child, path / entry.name, child_rel(rel, name), guard, visit);
      guard.leave();
    } else if (is_file && note_name) {
      visit(path / entry.name, child_rel(rel, name));
    }
  }
}

}  // namespace

bool FolderCycleGuard::enter(std::uint64_t device, std::uint64_t inode) {
  const std::pair<std::uint64_t, std::uint64_t> id{device, inode};
  if (std::ranges::find(path_, id) != path_.end()) return false;
  path_.push_back(id);
  return true;
}

void FolderCycleGuard::leave() {
  if (!path_.empty()) path_.pop_back();
}

bool is_walk_hidden_name(std::string_view name) {
  return (!name.empty() && name.front() == '.') || name.find('\\') != std::string_view::npos;
}

bool has_note_extension(std::string_view name) {
  // The extension is what follows the last dot of a name that does not begin with it.
  return name.size() > 3 && name.ends_with(".md");
}

std::string child_rel(std::string_view folder_rel, std::string_view name) {
  std::string rel;
  rel.reserve(folder_rel.size() + 1 + name.size());
  rel.append(folder_rel);
  if (!rel.empty()) rel.push_back('/');
  rel.append(name);
  return rel;
}

void walk_notes(const fs::path& root, const NoteVisitor& visit) { walk_notes_in(root / "notes", "", visit); }

void walk_notes_in(const fs::path& folder, std::string_view folder_rel, const NoteVisitor& visit) {
  Result<platform::Folder> opened = platform::Folder::open(folder);
  if (!opened) return;
  const Result<platform::FileStatus> own = opened->own_status();
  if (!own) return;
  FolderCycleGuard guard;
  guard.enter(own->device, own->inode);
  walk_folder(*opened, folder, std::string(folder_rel), guard, visit);
}

}  // namespace tamsel::vault_store
