#include "commands/registry.h"

#include <array>

#include "commands/vault_commands.h"

namespace tamsel::commands {

namespace {

// One line a command: name, kind, function, the payload keys it reads (in its order).
constexpr auto kRegistry = std::to_array<CommandEntry>({
    // Vault and start-up
    {"record_usage", Kind::Sync, record_usage, "event"},
    // Notes and folders
    // History
    // Search
    // Links and tags
    // Projects
    // Issue edits
    // Templates and app data
});

}  // namespace

std::span<const CommandEntry> command_registry() { return kRegistry; }

}  // namespace tamsel::commands
