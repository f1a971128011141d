#include "links/entry_moves.h"

#include <string>
#include <utility>

#include "links/link_rewrite.h"
#include "vault_store/notes.h"

namespace tamsel::links {
namespace {

Result<MoveResult> rewrite_after(const std::filesystem::path& root, std::string_view old_rel,
                                 Result<std::string> next) {
  if (!next) return fail(next.error());
  Result<LinkRewrites> rewritten = rewrite_links_after_move(root, old_rel, *next);
  if (!rewritten) return fail(rewritten.error());
  return MoveResult{std::move(*next), std::move(rewritten->rewrites), std::move(rewritten->files)};
}

}  // namespace

Result<MoveResult> vault_rename_entry(const std::filesystem::path& root, std::string_view rel,
                                      std::string_view new_name) {
  return rewrite_after(root, rel, vault_store::rename_entry_on_disk(root, rel, new_name));
}

Result<MoveResult> vault_move_entry(const std::filesystem::path& root, std::string_view rel,
                                    std::string_view target_rel) {
  Result<vault_store::EntryMove> move = vault_store::move_entry_on_disk(root, rel, target_rel);
  if (!move) return fail(move.error());
  if (!move->moved) return MoveResult{std::move(move->next), {}, {}};
  return rewrite_after(root, rel, std::move(move->next));
}

}  // namespace tamsel::links
