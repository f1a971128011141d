// Rewriting the links of a vault after a note or folder was moved or renamed.
//
// rewrite_links_after_move runs once the entry has reached its new place on disk, while the
// vault's write lock is still held: it reads every note, points the wiki links and Markdown
// link destinations that named the old place at the new one, writes back each note it
// changed (atomically) and reports the notes that moved and the notes it rewrote.
// rewrite_note_links is the same rewriting of one text, without files.
//
// A link is read as backlinks read it (links/link_rewrite/scan.h), front matter included, so
// every line that counted as a backlink of the moved entry's notes still counts after the
// move, and leads to the same note. A wiki link keeps its form wherever the new path can be
// written inside "[[...]]" so that it still leads there; where it cannot (a path holding '#',
// '|', "[[", "]]" or "](", starting with '[', ending with ']', or with white space at either
// end), the link is written as a Markdown link with the path percent-encoded, the alias or
// the target text becoming the link text. Every other link keeps its form byte for byte.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "records/vault_records.h"
#include "vault_store/write_lock.h"

namespace tamsel {

// What a move or rename did to the vault's links: the notes that moved (old and new `rel`;
// for a folder, every note inside it, ordered by `from`) and the `rel`s of the notes whose
// links were rewritten, in byte order.
struct LinkRewrites {
  std::vector<PathChange> rewrites;
  std::vector<std::string> files;
};

// Rewrites the links of the vault at `root` that pointed at `old_rel` so that they point at
// `new_rel`, the entry being already at `new_rel` on disk. The entry is a folder when a
// folder is at `new_rel` (so a folder named "Ideas.md" is one), else when its `rel` does not
// end with ".md". Fails with the first write error (earlier notes stay rewritten; the move
// itself has happened) or when the moved folder's rel is refused. The caller holds the
// vault's write lock from the move on disk until this returns.
Result<LinkRewrites> rewrite_links_after_move(const vault_store::VaultWriteLock& held,
                                              const std::filesystem::path& root, std::string_view old_rel,
                                              std::string_view new_rel);

using KeySet = std::set<std::string, std::less<>>;

// What the moved entry is, when the caller knows better than its rel's ending.
enum class EntryKind { by_rel, note, folder };

// The rules that say which links change, made once per move.
struct LinkMapping {
  bool is_note = true;
  // Note: the note key of the old rel, and the new rel as given.
  std::string old_key;
  // Folder: the old rel's components, lower-cased; the new rel as given.
  std::vector<std::string> old_prefix;
  std::string new_rel;
  // Note, only when the name changed and no note now carries the old name: the old name
  // key and the new note name (in the new rel's case).
  std::optional<std::string> old_name_key;
  std::string new_name;
  // The note keys and name keys of the vault after the move, and the longest of them: a
  // wiki target such as "A#B" that names a note whole is never read as "A" with a heading.
  KeySet note_keys;
  KeySet name_keys;
  std::size_t longest_key = 0;
};

// The mapping for a move from `old_rel` to `new_rel`; `name_keys` and `note_keys` are the
// name keys and note keys of every note of the vault after the move.
LinkMapping make_link_mapping(std::string_view old_rel, std::string_view new_rel, const KeySet& name_keys,
                              const KeySet& note_keys = {}, EntryKind kind = EntryKind::by_rel);

// The text with its links rewritten by `mapping`, or none when no link matched (a matching
// wiki link counts even when its new text equals the old one).
std::optional<std::string> rewrite_note_links(std::string_view text, const LinkMapping& mapping);

// Reads the note at `path` now, rewrites its links by `mapping` and writes it back
// atomically when a link matched (through a link, which stays one). True when it was
// written; false when nothing matched or the note cannot be read as UTF-8 text.
Result<bool> rewrite_note_file(const std::filesystem::path& path, const LinkMapping& mapping);

// One note met by a walk.
struct RewriteNote {
  std::string rel;
  std::filesystem::path path;
};

// Every note of the notes folder, in the order of the walk, and the name keys and note keys
// of all of them. Only paths are gathered: each text is read when its note's turn comes
// (rewrite_note_file).
struct RewriteNotes {
  std::vector<RewriteNote> notes;
  KeySet name_keys;
  KeySet note_keys;
};
Result<RewriteNotes> collect_notes_for_rewrite(const std::filesystem::path& root);

// The notes inside the moved folder at its new place, each as {old rel, new rel}, ordered by
// the old rel.
Result<std::vector<PathChange>> moved_folder_changes(const std::filesystem::path& root, std::string_view old_rel,
                                                     std::string_view new_rel);

}  // namespace tamsel
