#include "commands/registry.h"

#include <array>

#include "commands/history_commands.h"
#include "commands/note_commands.h"
#include "commands/vault_commands.h"

namespace tamsel::commands {

namespace {

// One line a command: name, kind, function, the payload keys it reads (in its order).
constexpr auto kRegistry = std::to_array<CommandEntry>({
    // Vault and start-up
    {"record_usage", Kind::Sync, record_usage, "event"},
    // Notes and folders
    {"read_note", Kind::Sync, read_note, "rel"},
    {"write_note", Kind::Sync, write_note, "rel,content"},
    {"save_note", Kind::Sync, save_note, "rel,content,base"},
    {"create_note", Kind::Sync, create_note, "dir,title"},
    {"create_folder", Kind::Sync, create_folder, "dir,name"},
    {"rename_entry", Kind::Sync, rename_entry, "rel,name"},
    {"move_entry", Kind::Sync, move_entry, "rel,dir"},
    {"delete_entry", Kind::Sync, delete_entry, "rel"},
    {"reveal_entry", Kind::Sync, reveal_entry, "rel"},
    {"note_heads", Kind::Blocking, note_heads, "rels"},
    // History
    {"snapshot_note", Kind::Sync, snapshot_note, "rel"},
    {"read_history_snapshot", Kind::Sync, read_history_snapshot, "rel,timestamp"},
    {"note_history", Kind::Blocking, note_history, "rel"},
    // Search
    // Links and tags
    // Projects
    // Issue edits
    // Templates and app data
});

}  // namespace

std::span<const CommandEntry> command_registry() { return kRegistry; }

}  // namespace tamsel::commands
