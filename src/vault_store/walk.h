// Walking the notes folder: the one way every whole-vault view and analysis visits notes.
//
// Folders reached through links are walked like any other folder. FolderCycleGuard keeps a
// walk from entering a folder that is already on its current path (same device and inode),
// so a link back to one of its own ancestors cannot make a walk endless; the same folder
// reached twice through side branches is walked each time. Names beginning with "." are left
// out, files and folders alike, and so are names holding "\": a rel reads "\" as a
// separator, so such an entry could not be named by its rel.
//
// A checked walk (walk_notes_checked, WalkCheck) also tells which notes lie inside the vault
// on disk, as resolve_in_vault judges them, at the cost of one look per link met.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/fs.h"

namespace tamsel::vault_store {

// The folders on a walk's current path, by device and inode.
class FolderCycleGuard {
 public:
  // True when the folder is not on the path yet; it is then on the path until leave().
  // False when entering it would go round a cycle (nothing is recorded then).
  bool enter(std::uint64_t device, std::uint64_t inode);
  // Takes the folder entered last off the path.
  void leave();

 private:
  std::vector<std::pair<std::uint64_t, std::uint64_t>> path_;
};

// True for a name that walks and the note tree leave out: it begins with "." or holds "\".
// `name` is the name as text (ill-formed bytes already replaced by U+FFFD).
bool is_walk_hidden_name(std::string_view name);
// True when the name's extension is exactly "md" ("Plan.md"; not "Plan.MD", not ".md").
bool has_note_extension(std::string_view name);

// Called with a note's absolute path and its rel ("/"-separated, the name as text).
using NoteVisitor = std::function<void(const std::filesystem::path& path, const std::string& rel)>;

// Where a folder met by a walk really lies, so that the vault check of resolve_in_vault
// (the entry, links resolved, lies under the notes folder, links resolved) can be answered
// for its entries without a look on disk per entry: an entry that is not a link lies in its
// folder, so only links need resolving.
struct WalkPlace {
  std::optional<std::filesystem::path> canonical;  // none when it could not be resolved
  bool inside = false;                             // under the canonical notes folder
};

// The vault check for walks of one vault: the canonical notes folder.
class WalkCheck {
 public:
  // When the notes folder cannot be resolved, nothing is inside (resolve_in_vault then
  // refuses everything).
  static WalkCheck of_vault(const std::filesystem::path& root);
  // The place of the notes folder itself.
  WalkPlace notes_place() const { return WalkPlace{notes_, notes_.has_value()}; }
  // The place of the entry `name` of the folder at `folder_path`, whose place is `folder`.
  // `is_link` says whether the entry is a link (then it is resolved, the one look on disk);
  // `is_folder` whether its canonical path will be needed for its own entries.
  WalkPlace place_of(const WalkPlace& folder, const std::filesystem::path& folder_path, std::string_view name,
                     bool is_link, bool is_folder) const;

 private:
  explicit WalkCheck(std::optional<std::filesystem::path> notes) : notes_(std::move(notes)) {}
  std::optional<std::filesystem::path> notes_;
};

// An entry of a listed folder that a walk goes on with: a folder (links followed) or a note
// file, with its name as text and, on a checked walk, its place.
struct WalkEntry {
  std::string name;
  bool is_dir = false;
  std::optional<WalkPlace> place;
};

// What a walk makes of `entry` of the folder `folder` (at `folder_path`): none for a hidden
// name and for what is neither a folder nor a note file. The listing's type settles plain
// files and folders; only a link or an unknown type costs a look on disk. With `check` set
// (and `place`, the folder's own place), the entry's place is worked out too.
std::optional<WalkEntry> walk_entry(const platform::Folder& folder, const platform::Folder::Entry& entry,
                                    const std::filesystem::path& folder_path, const WalkCheck* check,
                                    const WalkPlace* place);

// Visits every note file (a regular file, links followed, whose extension is exactly "md")
// under root/"notes", depth first in the file system's listing order, a folder's files and
// sub-folders interleaved as listed. A folder that cannot be listed and an entry that
// cannot be read contribute nothing; nothing is reported.
void walk_notes(const std::filesystem::path& root, const NoteVisitor& visit);

// The same walk under `folder`, whose rel is `folder_rel` ("" for the notes folder).
void walk_notes_in(const std::filesystem::path& folder, std::string_view folder_rel, const NoteVisitor& visit);

// A note as walk_notes_checked meets it.
struct WalkedNote {
  const std::filesystem::path& path;
  const std::string& rel;
  // True exactly when resolve_in_vault accepts the note: it lies under the notes folder once
  // links are resolved. The entry is judged as it is named on disk, so a name that is not
  // valid UTF-8 (whose rel names no entry) is no way around the check.
  bool inside;
};
using CheckedNoteVisitor = std::function<void(const WalkedNote& note)>;

// walk_notes, telling each note's standing against the vault check. Where a folder really
// lies is carried down the walk, so the check costs one look on disk per link met, not one
// per note. Every note is visited, outside ones too: a folder outside the vault may hold a
// link back in.
void walk_notes_checked(const std::filesystem::path& root, const CheckedNoteVisitor& visit);

// The rel of the entry `name` in the folder whose rel is `folder_rel`.
std::string child_rel(std::string_view folder_rel, std::string_view name);

}  // namespace tamsel::vault_store
