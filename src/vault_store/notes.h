// The operations that read or change single notes and folders of a vault: read a note,
// change it (keeping its previous text as a history snapshot), create a note or folder
// under a unique name, rename or move an entry (its history moves along; the links that
// pointed at it are rewritten one layer up, in links/entry_moves.h), and send an entry to the
// recycle bin. The interface, the agent tools and the analyses change notes only through
// these, so they all change a vault in the same way. Every rel is checked with resolve_rel;
// NotFound carries the rel as passed. Renaming, moving or trashing the notes folder itself
// (a rel that is empty or only "." components) is refused with InvalidPath before the disk
// is touched.
//
// Every change is made under the vault's write lock (write_lock.h), which every Tamsel
// process honours. A writer that works from a note's text calls vault_edit_note: it reads
// the note, computes the new text and writes it, all under the lock, so it either lands on
// the text it was computed from or is refused; it never drops another writer's change. Each
// operation takes the lock itself; the overloads taking a `const VaultWriteLock&` are for
// callers that already hold it across several steps. Reads take no lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "platform/clock.h"
#include "records/vault_records.h"
#include "vault_store/write_lock.h"

namespace tamsel::vault_store {

// Told of every write of a note made for someone who is not the user (an agent), once it has
// landed; the agent log implements it. Writes carry it explicitly rather than through any
// per-thread state, so it stays right whichever thread runs a request.
class WriteObserver {
 public:
  // `before` is the time of the snapshot holding the replaced text; none when it was empty.
  virtual void note_written(const std::filesystem::path& root, std::string_view rel,
                            std::optional<std::int64_t> before) const = 0;

 protected:
  ~WriteObserver() = default;
};

// How a write of a note is made. With `keep` the snapshot of the replaced text is a distinct
// version (the interface's saves and every agent write); `observer`, when set, is told of the
// write once it has landed.
struct WriteOrigin {
  bool keep = false;
  const WriteObserver* observer = nullptr;
};

// The whole text of a note. NotFound when the rel names no file; Io when it cannot be read
// or is not valid UTF-8.
Result<std::string> vault_read_note(const std::filesystem::path& root, std::string_view rel);

// A change of a note computed from its current text while the write lock is held: the new
// text; none to leave the note as it is (nothing is written); or an error, which refuses
// the change and is passed on.
using NoteEdit = std::function<Result<std::optional<std::string>>(std::string_view text)>;

// Changes an existing note (never creates one): under the vault's write lock, reads it
// (NotFound when the rel names no file, also when the note was renamed or moved away since
// the caller looked: the old name is never made again; Io when it cannot be read or is not
// valid UTF-8), hands its text to `edit` and writes what that gives as vault_write_note
// does. A revision check belongs inside `edit`, so that it is made on the text the change
// replaces.
Result<void> vault_edit_note(const std::filesystem::path& root, std::string_view rel, const NoteEdit& edit,
                             const WriteOrigin& origin, const platform::Clock& clock);
Result<void> vault_edit_note(const VaultWriteLock& held, const std::filesystem::path& root, std::string_view rel,
                             const NoteEdit& edit, const WriteOrigin& origin, const platform::Clock& clock);

// As vault_edit_note, for a writer that replaces a note whatever it holds: `text` is none
// when the note cannot be read as UTF-8 text.
using NoteReplace = std::function<Result<std::optional<std::string>>(std::optional<std::string_view> text)>;
Result<void> vault_replace_note(const std::filesystem::path& root, std::string_view rel, const NoteReplace& replace,
                                const WriteOrigin& origin, const platform::Clock& clock);
Result<void> vault_replace_note(const VaultWriteLock& held, const std::filesystem::path& root, std::string_view rel,
                                const NoteReplace& replace, const WriteOrigin& origin, const platform::Clock& clock);

// Overwrites an existing note with `text` whatever it holds (never creates one), under the
// write lock. The previous bytes are first kept as a history snapshot (also when they are
// not valid UTF-8); when that fails, the note is not written. The new text replaces the
// file atomically, so on failure the old text stays whole. The origin says whether the
// snapshot is a distinct version and who is told.
Result<void> vault_write_note(const std::filesystem::path& root, std::string_view rel, std::string_view text,
                              const WriteOrigin& origin, const platform::Clock& clock);

// Creates a note named after `title` (sanitize_file_name, first free "{name}.md",
// "{name} 2.md", ...) in the folder `folder_rel`, holding `text`; returns its rel. The note
// appears whole: when the write fails nothing is left. No snapshot is taken; a non-empty
// text is told to the origin's observer as a write.
Result<std::string> vault_create_note(const std::filesystem::path& root, std::string_view folder_rel,
                                      std::string_view title, std::string_view text = {},
                                      const WriteOrigin& origin = {});
Result<std::string> vault_create_note(const VaultWriteLock& held, const std::filesystem::path& root,
                                      std::string_view folder_rel, std::string_view title, std::string_view text = {},
                                      const WriteOrigin& origin = {});

// Creates one folder named after `name` (first free name) in the existing folder
// `folder_rel`; no parents are created. Returns its rel.
Result<std::string> vault_create_folder(const std::filesystem::path& root, std::string_view folder_rel,
                                        std::string_view name);
Result<std::string> vault_create_folder(const VaultWriteLock& held, const std::filesystem::path& root,
                                        std::string_view folder_rel, std::string_view name);

// The first checks of a rename, move or trash, made before the write lock is taken so that
// a refused request leaves nothing behind: the rel passes resolve_rel, is not the notes
// folder itself (InvalidPath) and names something (NotFound). They are made again under
// the lock.
Result<void> check_entry(const std::filesystem::path& root, std::string_view rel);

// Renames an entry within its folder, on disk only (links are left as they are); returns its
// new rel. `new_name` is a title: a note gets the first free "{name}.md" (so "Ideas.md" gives
// "Ideas.md.md", and the entry's own name counts as taken), a folder the first free "{name}".
// The caller holds the write lock until the links are rewritten too.
Result<std::string> rename_entry_on_disk(const VaultWriteLock& held, const std::filesystem::path& root,
                                         std::string_view rel, std::string_view new_name);

// Where an entry stands after a move; `moved` is false when it was already in the target
// folder and nothing changed.
struct EntryMove {
  std::string next;
  bool moved = true;
};

// Moves an entry into the folder `target_rel` under the first free name for its stem, on disk
// only. Moving into its present folder changes nothing; a folder cannot go into itself or
// below. The caller holds the write lock until the links are rewritten too.
Result<EntryMove> move_entry_on_disk(const VaultWriteLock& held, const std::filesystem::path& root,
                                     std::string_view rel, std::string_view target_rel);

// Sends a note, or a folder with everything in it, to the recycle bin. Its history and the
// links to it stay. Other "trash: {}" when the recycle bin refuses.
Result<void> vault_trash_entry(const std::filesystem::path& root, std::string_view rel);

}  // namespace tamsel::vault_store
