#include "commands/note_commands.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "diff/merge3.h"
#include "documents/reveal.h"
#include "links/entry_moves.h"
#include "platform/fs.h"
#include "vault_store/notes.h"
#include "vault_store/paths.h"
#include "vault_store/previews.h"

namespace tamsel::commands {
namespace fs = std::filesystem;

namespace {

// Tells the vault watcher that the note `rel` was written by the application itself. The
// rel has already served the write, so it resolves.
void record_own_write(const Call& call, const fs::path& root, std::string_view rel) {
  if (Result<fs::path> path = vault_store::resolve_rel(root, rel)) call.own().record_self_write(*path);
}

}  // namespace

Reply read_note(const Call& call) {
  auto rel = call.arg<std::string>("rel");
  if (!rel) return reply_refusal(rel.error());
  auto root = call.state().vault_root();
  if (!root) return reply_error(root.error());
  return reply(vault_store::vault_read_note(*root, *rel));
}

Reply write_note(const Call& call) {
  auto rel = call.arg<std::string>("rel");
  if (!rel) return reply_refusal(rel.error());
  auto content = call.arg<std::string>("content");
  if (!content) return reply_refusal(content.error());
  auto root = call.state().vault_root();
  if (!root) return reply_error(root.error());
  if (Result<void> written = vault_store::vault_write_note(*root, *rel, *content, vault_store::WriteOrigin{},
                                                           call.app().services().clock);
      !written) {
    return reply_error(written.error());
  }
  record_own_write(call, *root, *rel);
  return reply_null();
}

Reply save_note(const Call& call) {
  auto rel = call.arg<std::string>("rel");
  if (!rel) return reply_refusal(rel.error());
  auto content = call.arg<std::string>("content");
  if (!content) return reply_refusal(content.error());
  auto base = call.arg<std::optional<std::string>>("base");
  if (!base) return reply_refusal(base.error());
  auto root = call.state().vault_root();
  if (!root) return reply_error(root.error());
  const std::optional<std::string_view> base_text =
      *base ? std::optional<std::string_view>(**base) : std::optional<std::string_view>();
  Result<SaveOutcome> outcome = save_note_merged(*root, *rel, *content, base_text, call.app().services().clock);
  if (!outcome) return reply_error(outcome.error());
  // Every outcome has written the file.
  record_own_write(call, *root, *rel);
  return reply_value(*outcome);
}

Reply create_note(const Call& call) {
  auto dir = call.arg<std::string>("dir");
  if (!dir) return reply_refusal(dir.error());
  auto title = call.arg<std::string>("title");
  if (!title) return reply_refusal(title.error());
  auto root = call.state().vault_root();
  if (!root) return reply_error(root.error());
  Result<std::string> made = vault_store::vault_create_note(*root, *dir, *title);
  // The page puts the new note into its tree itself; the watcher reporting it as an outside
  // change would have the whole tree listed again.
  if (made) record_own_write(call, *root, *made);
  return reply(made);
}

Reply create_folder(const Call& call) {
  auto dir = call.arg<std::string>("dir");
  if (!dir) return reply_refusal(dir.error());
  auto name = call.arg<std::string>("name");
  if (!name) return reply_refusal(name.error());
  auto root = call.state().vault_root();
  if (!root) return reply_error(root.error());
  return reply(vault_store::vault_create_folder(*root, *dir, *name));
}

Reply rename_entry(const Call& call) {
  auto rel = call.arg<std::string>("rel");
  if (!rel) return reply_refusal(rel.error());
  auto name = call.arg<std::string>("name");
  if (!name) return reply_refusal(name.error());
  auto root = call.state().vault_root();
  if (!root) return reply_error(root.error());
  return reply(links::vault_rename_entry(*root, *rel, *name));
}

Reply move_entry(const Call& call) {
  auto rel = call.arg<std::string>("rel");
  if (!rel) return reply_refusal(rel.error());
  auto dir = call.arg<std::string>("dir");
  if (!dir) return reply_refusal(dir.error());
  auto root = call.state().vault_root();
  if (!root) return reply_error(root.error());
  return reply(links::vault_move_entry(*root, *rel, *dir));
}

Reply delete_entry(const Call& call) {
  auto rel = call.arg<std::string>("rel");
  if (!rel) return reply_refusal(rel.error());
  auto root = call.state().vault_root();
  if (!root) return reply_error(root.error());
  return reply(vault_store::vault_trash_entry(*root, *rel));
}

// The system's file manager cannot be asked here to select an entry, so the folder that
// holds it is opened: the nearest view of "show it in its folder". The path goes to the
// opener as one argument, never through a shell.
Reply reveal_entry(const Call& call) {
  auto rel = call.arg<std::string>("rel");
  if (!rel) return reply_refusal(rel.error());
  auto root = call.state().vault_root();
  if (!root) return reply_error(root.error());
  const auto& reveal = call.app().services().reveal;
  if (reveal) return reply(documents::reveal_entry(*root, *rel, reveal));
  return reply(documents::reveal_entry(*root, *rel));
}

Reply note_heads(const Call& call) {
  auto rels = call.arg<std::vector<std::string>>("rels");
  if (!rels) return reply_refusal(rels.error());
  auto root = call.state().vault_root();
  if (!root) return reply_error(root.error());
  return reply_value(read_note_heads(*root, *rels));
}

}  // namespace tamsel::commands
