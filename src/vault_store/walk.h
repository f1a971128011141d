// Walking the notes folder: the one way every whole-vault view and analysis visits notes.
//
// Folders reached through links are walked like any other folder. FolderCycleGuard keeps a
// walk from entering a folder that is already on its current path (same device and inode),
// so a link back to one of its own ancestors cannot make a walk endless; the same folder
// reached twice through side branches is walked each time. Names beginning with "." are left
// out, files and folders alike, and so are names holding "\": a rel reads "\" as a
// separator, so such an entry could not be named by its rel.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// Visits every note file (a regular file, links followed, whose extension is exactly "md")
// under root/"notes", depth first in the file system's listing order, a folder's files and
// sub-folders interleaved as listed. A folder that cannot be listed and an entry that
// cannot be read contribute nothing; nothing is reported.
void walk_notes(const std::filesystem::path& root, const NoteVisitor& visit);

// The same walk under `folder`, whose rel is `folder_rel` ("" for the notes folder).
void walk_notes_in(const std::filesystem::path& folder, std::string_view folder_rel, const NoteVisitor& visit);

// The rel of the entry `name` in the folder whose rel is `folder_rel`.
std::string child_rel(std::string_view folder_rel, std::string_view name);

}  // namespace tamsel::vault_store
