/*
 * Walks a folder tree depth first through open folder handles and hands the notes it finds to a
 * visitor. The public walks differ in their start folder and in whether they bring a WalkCheck;
 * they share walk_from, which opens the start folder and puts it on the cycle guard, and
 * walk_folder, which recurses. walk_entry decides whether an entry is skipped, entered or visited.
 * On a checked walk a WalkPlace travels down from folder to entry, so place_of can judge an entry
 * by its folder's place.
 */
#include "vault_store/walk.h"

#include <algorithm>

#include "platform/fs.h"
#include "base/unicode.h"
#include "vault_store/paths.h"

namespace tamsel::vault_store {
namespace fs = std::filesystem;

namespace {

// Called for every note with its path, rel and place (the place only when checking).
using PlacedVisitor = std::function<void(const fs::path& path, const std::string& rel, const WalkPlace* place)>;

// The caller must already have put this folder on the guard. `path` grows by the raw entry names,
// so it works on disk, while `rel` grows by the repaired ones. `check` and `place` are both set or
// both null.
void walk_folder(const platform::Folder& folder, const fs::path& path, const std::string& rel,
                 FolderCycleGuard& guard, const WalkCheck* check, const WalkPlace* place,
                 const PlacedVisitor& visit) {
  const Result<std::vector<platform::Folder::Entry>> entries = folder.list();
  if (!entries) return;
  for (const platform::Folder::Entry& entry : *entries) {
    std::optional<WalkEntry> met = walk_entry(folder, entry, path, check, place);
    if (!met) continue;
    // Points into `met`, which lives to the end of this iteration and so outlasts the recursion
    // and the visit.
    const WalkPlace* child = met->place ? &*met->place : nullptr;
    if (met->is_dir) {
      Result<platform::Folder> opened = folder.open_child(entry.name);
      if (!opened) continue;
      const Result<platform::FileStatus> own = opened->own_status();
      // The identity is that of the opened folder, so a link counts as its target: with notes/a/up
      // leading to notes, the pair of notes is already on the path and up is skipped. A refused
      // enter records nothing, hence no leave on that way out.
      if (!own || !guard.enter(own->device, own->inode)) continue;
      walk_folder(*opened, path / entry.name, child_rel(rel, met->name), guard, check, child, visit);
      guard.leave();
    } else {
      visit(path / entry.name, child_rel(rel, met->name), child);
    }
  }
}

void walk_from(const fs::path& folder, std::string_view folder_rel, const WalkCheck* check, const WalkPlace* place,
               const PlacedVisitor& visit) {
  Result<platform::Folder> opened = platform::Folder::open(folder);
  if (!opened) return;
  const Result<platform::FileStatus> own = opened->own_status();
  if (!own) return;
  FolderCycleGuard guard;
  // Without the start folder on the path, a link back to it would be entered once and its notes
  // visited again.
  guard.enter(own->device, own->inode);
  walk_folder(*opened, folder, std::string(folder_rel), guard, check, place, visit);
}

}  // namespace

std::optional<WalkEntry> walk_entry(const platform::Folder& folder, const platform::Folder::Entry& entry,
                                    const fs::path& folder_path, const WalkCheck* check, const WalkPlace* place) {
  // Names are judged as repaired text, but the calls on disk below keep entry.name, since the
  // repaired name may match no entry.
  std::string name = unicode::repair_utf8(entry.name);
  if (is_walk_hidden_name(name)) return std::nullopt;
  const bool note_name = has_note_extension(name);

  bool is_dir = entry.type == platform::Folder::Type::folder;
  bool is_file = entry.type == platform::Folder::Type::regular;
  bool is_link = entry.type == platform::Folder::Type::symlink;
  if (is_link || entry.type == platform::Folder::Type::unknown) {
    // Following the link gives the type of its target; a dangling link ends here.
    const Result<platform::FileStatus> st = folder.child_status(entry.name, platform::Follow::yes);
    if (!st || !st->exists) return std::nullopt;
    is_dir = st->is_dir;
    is_file = st->is_regular;
  }
  // A folder passes whatever its name, even "Folder.md"; the extension counts for files alone.
  if (!is_dir && !(is_file && note_name)) return std::nullopt;
  // The look above followed links, so it cannot tell whether an entry of unknown type is itself a
  // link.
  if (check != nullptr && entry.type == platform::Folder::Type::unknown) {
    // Taken for a link when it cannot be told: a link is only ever resolved, never trusted.
    const Result<platform::FileStatus> own = folder.child_status(entry.name, platform::Follow::no);
    is_link = !own || own->is_symlink;
  }
  WalkEntry out{std::move(name), is_dir, std::nullopt};
  // `place` is dereferenced untested: whoever passes `check` must pass it too.
  if (check != nullptr) out.place = check->place_of(*place, folder_path, entry.name, is_link, is_dir);
  return out;
}

WalkCheck WalkCheck::of_vault(const fs::path& root) {
  Result<fs::path> notes = platform::canonical_path(root / "notes");
  if (!notes) return WalkCheck(std::nullopt);
  return WalkCheck(std::move(*notes));
}

// Example with the notes at /v/notes: a link out to /o gets canonical /o and is outside, and so is
// a real o.md in it, as /o/o.md. A link /o/back to /v/notes/sub is inside again, and so are the
// real entries below it.
WalkPlace WalkCheck::place_of(const WalkPlace& folder, const fs::path& folder_path, std::string_view name,
                              bool is_link, bool is_folder) const {
  WalkPlace place;
  if (!notes_) return place;
  if (is_link) {
    // If resolving fails, the place stays outside with no canonical path.
    if (Result<fs::path> resolved = platform::canonical_path(folder_path / name)) {
      place.inside = path_within(*resolved, *notes_);
      place.canonical = std::move(*resolved);
    }
    return place;
  }
  // Real entries of an unresolved folder count as outside; links in it were resolved on their own
  // above.
  if (!folder.canonical) return place;
  if (folder.inside) {
    // Under a folder inside the notes folder, a real entry is inside too: no comparison.
    place.inside = true;
    if (is_folder) place.canonical = *folder.canonical / name;
    return place;
  }
  // Outside, a real entry can still be the notes folder itself (a link to the vault root
  // leads to its "notes") or lie under it.
  place.canonical = *folder.canonical / name;
  place.inside = path_within(*place.canonical, *notes_);
  return place;
}

bool FolderCycleGuard::enter(std::uint64_t device, std::uint64_t inode) {
  // The inode number alone would not do, as two file systems can use the same one.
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

// An empty folder rel adds no separator: "" and "Plan.md" give "Plan.md", "P/Q" and "n.md" give
// "P/Q/n.md".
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
  walk_from(folder, folder_rel, nullptr, nullptr,
            [&](const fs::path& path, const std::string& rel, const WalkPlace*) { visit(path, rel); });
}

void walk_notes_checked(const fs::path& root, const CheckedNoteVisitor& visit) {
  const WalkCheck check = WalkCheck::of_vault(root);
  const WalkPlace notes = check.notes_place();
  walk_from(root / "notes", "", &check, &notes,
            [&](const fs::path& path, const std::string& rel, const WalkPlace* place) {
              // The WalkedNote refers to the walk's own path and rel, so a visitor that wants them
              // later must copy them.
              visit(WalkedNote{path, rel, place != nullptr && place->inside});
            });
}

}  // namespace tamsel::vault_store
