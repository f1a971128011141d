#include "vault_store/notes.h"

#include <cerrno>
#include <system_error>

#include "base/unicode.h"
#include "vault_store/history.h"
#include "platform/file_io.h"
#include "platform/fs.h"
#include "platform/trash.h"
#include "vault_store/paths.h"

namespace tamsel::vault_store {
namespace fs = std::filesystem;

namespace {

Result<platform::FileStatus> stat_follow(const fs::path& path) { return platform::status(path, platform::Follow::yes); }

bool something_at(const fs::path& path) {
  const Result<platform::FileStatus> st = stat_follow(path);
  return st && st->exists;
}

bool is_file(const fs::path& path) {
  const Result<platform::FileStatus> st = stat_follow(path);
  return st && st->is_regular;
}

// The rel names the notes folder itself: nothing but "." components.
bool names_notes_folder(std::string_view rel) {
  for (std::string_view piece : split_rel(rel)) {
    if (piece != ".") return false;
  }
  return true;
}

// The entry's path without "." components and empty pieces, so that its parent and its
// name are the entry's own ("a/." is the folder a, in the notes folder). The rel has passed
// resolve_rel, so it holds no "..".
fs::path entry_path(const fs::path& root, std::string_view rel) {
  fs::path path = root / "notes";
  for (std::string_view piece : split_rel(rel)) {
    if (piece != ".") path /= piece;
  }
  return path;
}

// resolve_rel, then the refusal of the notes folder itself; the entry's cleaned path.
Result<fs::path> resolve_entry(const fs::path& root, std::string_view rel) {
  if (Result<fs::path> resolved = resolve_rel(root, rel); !resolved) return resolved;
  if (names_notes_folder(rel)) return fail(AppError::invalid_path(std::string(rel)));
  return entry_path(root, rel);
}

// Where to write a note: through a link to the file it leads to, so the link stays a link.
fs::path write_target(const fs::path& path) {
  const Result<platform::FileStatus> own = platform::status(path, platform::Follow::no);
  if (own && own->is_symlink) {
    if (Result<fs::path> target = platform::canonical_path(path)) return *target;
  }
  return path;
}

// Renames `from` to the first free name of "{stem}[.ext]", "{stem} 2[.ext]", ... in
// `folder` and gives the name taken. The write lock keeps Tamsel's own writers away, but
// other programs (a sync client, an editor) may create a file at any moment: the rename
// never replaces what is at a name, so an entry that appeared after the name was found free
// sends the rename on to the next number instead of being lost.
Result<fs::path> rename_to_free_name(const fs::path& from, const fs::path& folder, std::string_view stem,
                                     std::optional<std::string_view> extension) {
  for (std::uint64_t n = 1;; ++n) {
    const fs::path candidate = numbered_entry_path(folder, stem, extension, n);
    if (platform::entry_exists(candidate)) continue;
    Result<void> renamed = platform::rename_no_replace(from, candidate);
    if (renamed) return candidate;
    const IoError* io = renamed.error().io_error();
    if (io == nullptr || io->code != EEXIST) return fail(renamed.error());
  }
}

// The last step of a rename or move, once the entry is at `new_path`: its history folder
// moves along. The history folder of a folder holds those of the notes inside it, so one
// rename moves them all. An existing history at the new place is never overwritten, and a
// history that cannot be moved is left where it is: the move itself has happened.
Result<std::string> relocate_history(const fs::path& root, std::string_view old_rel, const fs::path& new_path) {
  Result<std::string> next = rel_of_path(root, new_path);
  if (!next) return fail(next.error());
  const fs::path old_history = history::history_dir(root, old_rel);
  const fs::path new_history = history::history_dir(root, *next);
  if (platform::is_folder(old_history) && !platform::entry_exists_no_follow(new_history)) {
    std::error_code ec;
    fs::create_directories(new_history.parent_path(), ec);
    if (!ec) (void)platform::rename_no_replace(old_history, new_history);
  }
  return next;
}

}  // namespace

Result<std::string> vault_read_note(const fs::path& root, std::string_view rel) {
  Result<fs::path> path = resolve_rel(root, rel);
  if (!path) return fail(path.error());
  if (!is_file(*path)) return fail(AppError::not_found(std::string(rel)));
  return platform::read_text_file(*path);
}

namespace {

// What a change needs of the note it replaces.
enum class Needs : std::uint8_t {
  text,     // its text: a note that cannot be read, or is not UTF-8, is refused (Io)
  nothing,  // nothing: the change is made whatever the note holds
};

// The common body of every note change, run while the write lock is held: the note's bytes
// are read now, the change is computed from them and its result written.
Result<void> change_held(const fs::path& root, std::string_view rel, Needs needs, const NoteReplace& change,
                         const WriteOrigin& origin, const platform::Clock& clock) {
  Result<fs::path> path = resolve_rel(root, rel);
  if (!path) return fail(path.error());
  // Under the lock nothing Tamsel does can move the note between this test and the write,
  // so a note renamed or moved away is refused here instead of being made again.
  if (!is_file(*path)) return fail(AppError::not_found(std::string(rel)));

  // The previous bytes are kept as they are, valid UTF-8 or not: the user's text is never
  // lost to an overwrite. Only a file that cannot be read at all leaves nothing to keep.
  Result<std::string> read = platform::read_file(*path);
  const bool is_text = read && unicode::is_valid_utf8(*read);
  if (needs == Needs::text && !read) return fail(read.error());
  if (needs == Needs::text && !is_text) return fail(AppError::io(IoError::invalid_utf8()));
  const std::string previous = read ? std::move(*read) : std::string();
  Result<std::optional<std::string>> next =
      change(is_text ? std::optional<std::string_view>(previous) : std::optional<std::string_view>());
  if (!next) return fail(next.error());
  if (!*next) return {};

  if (Result<void> kept = history::snapshot_before_write(root, rel, previous, origin.keep, clock); !kept) return kept;
  if (Result<void> written = platform::write_file_atomic(write_target(*path), **next); !written) return written;

  if (origin.observer) {
    const std::optional<std::int64_t> before =
        previous.empty() ? std::nullopt : history::latest_snapshot_time(root, rel);
    origin.observer->note_written(root, rel, before);
  }
  return {};
}

// A refused rel or a missing note fails before the lock is taken, so such a call leaves
// nothing behind (not even the lock file); the test is made again under the lock.
Result<void> note_before_lock(const fs::path& root, std::string_view rel) {
  Result<fs::path> path = resolve_rel(root, rel);
  if (!path) return fail(path.error());
  if (!is_file(*path)) return fail(AppError::not_found(std::string(rel)));
  return {};
}

}  // namespace

Result<void> vault_edit_note(const VaultWriteLock&, const fs::path& root, std::string_view rel, const NoteEdit& edit,
                             const WriteOrigin& origin, const platform::Clock& clock) {
  return change_held(
      root, rel, Needs::text,
      [&edit](std::optional<std::string_view> text) -> Result<std::optional<std::string>> { return edit(*text); },
      origin, clock);
}

Result<void> vault_edit_note(const fs::path& root, std::string_view rel, const NoteEdit& edit,
                             const WriteOrigin& origin, const platform::Clock& clock) {
  if (Result<void> there = note_before_lock(root, rel); !there) return there;
  Result<VaultWriteLock> lock = VaultWriteLock::acquire(root);
  if (!lock) return fail(lock.error());
  return vault_edit_note(*lock, root, rel, edit, origin, clock);
}

Result<void> vault_replace_note(const VaultWriteLock&, const fs::path& root, std::string_view rel,
                                const NoteReplace& replace, const WriteOrigin& origin, const platform::Clock& clock) {
  return change_held(root, rel, Needs::nothing, replace, origin, clock);
}

Result<void> vault_replace_note(const fs::path& root, std::string_view rel, const NoteReplace& replace,
                                const WriteOrigin& origin, const platform::Clock& clock) {
  if (Result<void> there = note_before_lock(root, rel); !there) return there;
  Result<VaultWriteLock> lock = VaultWriteLock::acquire(root);
  if (!lock) return fail(lock.error());
  return vault_replace_note(*lock, root, rel, replace, origin, clock);
}

Result<void> vault_write_note(const fs::path& root, std::string_view rel, std::string_view text,
                              const WriteOrigin& origin, const platform::Clock& clock) {
  const auto overwrite = [text](std::optional<std::string_view>) -> Result<std::optional<std::string>> {
    return std::string(text);
  };
  return vault_replace_note(root, rel, overwrite, origin, clock);
}

Result<std::string> vault_create_note(const VaultWriteLock&, const fs::path& root, std::string_view folder_rel,
                                      std::string_view title, std::string_view text, const WriteOrigin& origin) {
  Result<fs::path> folder = resolve_rel(root, folder_rel);
  if (!folder) return fail(folder.error());
  if (!platform::is_folder(*folder)) return fail(AppError::not_found(std::string(folder_rel)));
  const fs::path path = unique_entry_path(*folder, sanitize_file_name(title), "md");
  // An empty note has no text a crash could lose, and flushing it would make a new note
  // wait for the disk (seconds of other programs' writes on a busy one).
  const platform::Flush flush = text.empty() ? platform::Flush::by_caller : platform::Flush::now;
  if (Result<void> made = platform::create_file_exclusive(path, text, 0644, flush); !made) return fail(made.error());
  Result<std::string> rel = rel_of_path(root, path);
  if (rel && origin.observer && !text.empty()) origin.observer->note_written(root, *rel, std::nullopt);
  return rel;
}

Result<std::string> vault_create_note(const fs::path& root, std::string_view folder_rel, std::string_view title,
                                      std::string_view text, const WriteOrigin& origin) {
  if (Result<fs::path> folder = resolve_rel(root, folder_rel); !folder) return fail(folder.error());
  Result<VaultWriteLock> lock = VaultWriteLock::acquire(root);
  if (!lock) return fail(lock.error());
  return vault_create_note(*lock, root, folder_rel, title, text, origin);
}

Result<std::string> vault_create_folder(const VaultWriteLock&, const fs::path& root, std::string_view folder_rel,
                                        std::string_view name) {
  Result<fs::path> folder = resolve_rel(root, folder_rel);
  if (!folder) return fail(folder.error());
  if (!platform::is_folder(*folder)) return fail(AppError::not_found(std::string(folder_rel)));
  const fs::path path = unique_entry_path(*folder, sanitize_file_name(name), std::nullopt);
  std::error_code ec;
  // A program other than Tamsel may have taken the name since it was found free.
  if (!fs::create_directory(path, ec) && !ec) ec = std::make_error_code(std::errc::file_exists);
  if (ec) return fail(AppError::io(ec));
  return rel_of_path(root, path);
}

Result<std::string> vault_create_folder(const fs::path& root, std::string_view folder_rel, std::string_view name) {
  if (Result<fs::path> folder = resolve_rel(root, folder_rel); !folder) return fail(folder.error());
  Result<VaultWriteLock> lock = VaultWriteLock::acquire(root);
  if (!lock) return fail(lock.error());
  return vault_create_folder(*lock, root, folder_rel, name);
}

Result<std::string> rename_entry_on_disk(const VaultWriteLock&, const fs::path& root, std::string_view rel,
                                         std::string_view new_name) {
  Result<fs::path> path = resolve_entry(root, rel);
  if (!path) return fail(path.error());
  const Result<platform::FileStatus> st = stat_follow(*path);
  if (!st || !st->exists) return fail(AppError::not_found(std::string(rel)));

  const std::optional<std::string_view> extension =
      st->is_dir ? std::nullopt : std::optional<std::string_view>("md");
  Result<fs::path> target = rename_to_free_name(*path, path->parent_path(), sanitize_file_name(new_name), extension);
  if (!target) return fail(target.error());
  return relocate_history(root, rel, *target);
}

Result<EntryMove> move_entry_on_disk(const VaultWriteLock&, const fs::path& root, std::string_view rel,
                                     std::string_view target_rel) {
  Result<fs::path> path = resolve_entry(root, rel);
  if (!path) return fail(path.error());
  const Result<platform::FileStatus> st = stat_follow(*path);
  if (!st || !st->exists) return fail(AppError::not_found(std::string(rel)));

  if (Result<fs::path> resolved = resolve_rel(root, target_rel); !resolved) return fail(resolved.error());
  const fs::path target_folder = entry_path(root, target_rel);
  if (!platform::is_folder(target_folder)) return fail(AppError::not_found(std::string(target_rel)));

  if (st->is_dir && path_within(target_folder, *path)) {
    return fail(AppError::invalid_input("cannot move a folder into itself"));
  }
  if (path_within(target_folder, path->parent_path()) && path_within(path->parent_path(), target_folder)) {
    Result<std::string> here = rel_of_path(root, *path);
    if (!here) return fail(here.error());
    return EntryMove{std::move(*here), false};
  }

  const std::string name = st->is_dir ? path->filename().string() : path->stem().string();
  if (name.empty()) return fail(AppError::invalid_path(std::string(rel)));
  const std::optional<std::string_view> extension =
      st->is_dir ? std::nullopt : std::optional<std::string_view>("md");
  Result<fs::path> target = rename_to_free_name(*path, target_folder, name, extension);
  if (!target) return fail(target.error());
  Result<std::string> next = relocate_history(root, rel, *target);
  if (!next) return fail(next.error());
  return EntryMove{std::move(*next), true};
}

Result<void> check_entry(const fs::path& root, std::string_view rel) {
  Result<fs::path> path = resolve_entry(root, rel);
  if (!path) return fail(path.error());
  if (!something_at(*path)) return fail(AppError::not_found(std::string(rel)));
  return {};
}

Result<void> vault_trash_entry(const fs::path& root, std::string_view rel) {
  if (Result<void> checked = check_entry(root, rel); !checked) return checked;
  // A writer holding the lock finishes before the note goes, and one that comes after finds
  // it gone instead of making it again.
  Result<VaultWriteLock> lock = VaultWriteLock::acquire(root);
  if (!lock) return fail(lock.error());
  Result<fs::path> path = resolve_entry(root, rel);
  if (!path) return fail(path.error());
  if (!something_at(*path)) return fail(AppError::not_found(std::string(rel)));
  if (auto trashed = platform::move_to_trash(*path); !trashed) {
    return fail(AppError::other("trash: " + trashed.error()));
  }
  return {};
}

}  // namespace tamsel::vault_store
