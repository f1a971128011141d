#include "links/entry_moves.h"

#include <string>
#include <utility>

#include "links/link_rewrite.h"
#include "vault_store/notes.h"

namespace tamsel::links {
namespace {

Result<MoveResult> rewrite_after(const vault_store::VaultWriteLock& held, const std::filesystem::path& root,
                                 std::string_view old_rel, Result<std::string> next) {
  if (!next) return fail(next.error());
  Result<LinkRewrites> rewritten = rewrite_links_after_move(held, root, old_rel, *next);
  if (!rewritten) return fail(rewritten.error());
  return MoveResult{std::move(*next), std::move(rewritten->rewrites), std::move(rewritten->files)};
}

}  // namespace

// The write lock is held from the move on disk until the last link is rewritten: no writer
// can work on a note under its old name meanwhile (it finds the note gone), and none can
// change a note between the rewriting's read of it and its write.
Result<MoveResult> vault_rename_entry(const std::filesystem::path& root, std::string_view rel,
                                      std::string_view new_name) {
  if (Result<void> checked = vault_store::check_entry(root, rel); !checked) return fail(checked.error());
  Result<vault_store::VaultWriteLock> lock = vault_store::VaultWriteLock::acquire(root);
  if (!lock) return fail(lock.error());
  return rewrite_after(*lock, root, rel, vault_store::rename_entry_on_disk(*lock, root, rel, new_name));
}

Result<MoveResult> vault_move_entry(const std::filesystem::path& root, std::string_view rel,
                                    std::string_view target_rel) {
  if (Result<void> checked = vault_store::check_entry(root, rel); !checked) return fail(checked.error());
  Result<vault_store::VaultWriteLock> lock = vault_store::VaultWriteLock::acquire(root);
  if (!lock) return fail(lock.error());
  Result<vault_store::EntryMove> move = vault_store::move_entry_on_disk(*lock, root, rel, target_rel);
  if (!move) return fail(move.error());
  if (!move->moved) return MoveResult{std::move(move->next), {}, {}};
  return rewrite_after(*lock, root, rel, std::move(move->next));
}

}  // namespace tamsel::links
