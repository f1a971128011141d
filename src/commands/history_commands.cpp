#include "commands/history_commands.h"

#include <cstdint>
#include <filesystem>
#include <string>

#include "agents/agent_log.h"
#include "platform/file_io.h"
#include "vault_store/history.h"
#include "vault_store/paths.h"
#include "vault_store/write_lock.h"

namespace tamsel::commands {
namespace fs = std::filesystem;

namespace {

// The note's text as a version can hold it: empty when the note is missing, a folder or not
// UTF-8 text, which then keeps nothing.
std::string current_text(const fs::path& path) { return platform::read_text_file(path).value_or(std::string()); }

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

}  // namespace tamsel::commands
