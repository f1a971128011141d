#include "commands/history_commands.h"

#include <cstdint>
#include <filesystem>
#include <string>

#include "agents/agent_log.h"
#include "commands/dialogs.h"
#include "commands/print_commands.h"
#include "documents/exported_files.h"
#include "documents/reveal.h"
#include "platform/file_io.h"
#include "vault_store/history.h"
#include "vault_store/notes.h"
#include "vault_store/paths.h"
#include "vault_store/write_lock.h"

namespace tamsel::commands {
namespace fs = std::filesystem;

namespace {

// The note's text as a version can hold it: empty when the note is missing, a folder or not
// UTF-8 text, which then keeps nothing.
std::string current_text(const fs::path& path) { return platform::read_text_file(path).value_or(std::string()); }

// The name a note's export proposes: its file name without the folders before it.
std::string export_file_name(std::string_view rel) {
  const std::size_t slash = rel.find_last_of("/\\");
  const std::string_view name = slash == std::string_view::npos ? rel : rel.substr(slash + 1);
  return name.empty() || name == "." || name == ".." ? "note.md" : std::string(name);
}

}  // namespace

Reply snapshot_note(const Call& call) {
  auto rel = call.arg<std::string>("rel");
  if (!rel) return reply_refusal(rel.error());
  auto root = call.state().vault_root();
  if (!root) return reply_error(root.error());
  Result<fs::path> path = vault_store::resolve_rel(*root, *rel);
  if (!path) return reply_error(path.error());
  // Nothing to keep leaves nothing behind, not even the lock file.
  if (current_text(*path).empty()) return reply_null();
  // The history is changed under the write lock, as every writer's snapshot is, so a version
  // is never taken of a half-made change nor raced by another writer's snapshot.
  Result<vault_store::VaultWriteLock> lock = vault_store::VaultWriteLock::acquire(*root);
  if (!lock) return reply_error(lock.error());
  return reply(history::snapshot_before_write(*root, *rel, current_text(*path), true, call.app().services().clock));
}

Reply read_history_snapshot(const Call& call) {
  auto rel = call.arg<std::string>("rel");
  if (!rel) return reply_refusal(rel.error());
  auto timestamp = call.arg<std::int64_t>("timestamp");
  if (!timestamp) return reply_refusal(timestamp.error());
  auto root = call.state().vault_root();
  if (!root) return reply_error(root.error());
  if (Result<fs::path> checked = vault_store::resolve_rel(*root, *rel); !checked) return reply_error(checked.error());
  return reply(history::read_snapshot(*root, *rel, *timestamp));
}

Reply note_history(const Call& call) {
  auto rel = call.arg<std::string>("rel");
  if (!rel) return reply_refusal(rel.error());
  auto root = call.state().vault_root();
  if (!root) return reply_error(root.error());
  if (Result<fs::path> checked = vault_store::resolve_rel(*root, *rel); !checked) return reply_error(checked.error());
  return reply_value(
      agent_log::attribute_history_to_agents(*root, *rel, history::list_note_history(*root, *rel)));
}

Reply export_note(const Call& call) {
  auto rel = call.arg<std::string>("rel");
  if (!rel) return reply_refusal(rel.error());
  auto content = call.arg<std::string>("content");
  if (!content) return reply_refusal(content.error());
  auto root = call.state().vault_root();
  if (!root) return reply_error(root.error());
  // The note must be there before anything is asked of the user; the file gets `content`.
  if (Result<std::string> note = vault_store::vault_read_note(*root, *rel); !note) return reply_error(note.error());
  const std::optional<std::string> location = save_dialog_blocking(call.app(), export_file_name(*rel));
  if (!location) return reply_null();
  Result<fs::path> target = dialog_location_to_path(*location);
  if (!target) return reply_error(target.error());
  if (Result<void> written = platform::write_file_atomic(*target, *content); !written) {
    return reply_error(written.error());
  }
  record_export(call.app(), *target);
  return reply_value(target->string());
}

Reply reveal_export(const Call& call) {
  auto path = call.arg<std::string>("path");
  if (!path) return reply_refusal(path.error());
  std::vector<fs::path> recorded;
  {
    ExportedFiles& exported = call.exported();
    std::lock_guard lock(exported.mutex);
    recorded = exported.files;
  }
  // The file manager is asked without the list's lock held.
  const auto& reveal = call.app().services().reveal;
  if (reveal) return reply(documents::reveal_export(recorded, *path, reveal));
  return reply(documents::reveal_export(recorded, *path));
}

}  // namespace tamsel::commands
