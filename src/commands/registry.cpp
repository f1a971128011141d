#include "commands/registry.h"

#include <array>

#include "commands/template_commands.h"
#include "commands/vault_commands.h"

namespace tamsel::commands {

namespace {

// One line a command: name, kind, function, the payload keys it reads (in its order).
constexpr auto kRegistry = std::to_array<CommandEntry>({
    // Vault and start-up
    {"startup", Kind::Sync, startup, ""},
    {"choose_vault", Kind::Blocking, choose_vault, ""},
    {"create_vault", Kind::Blocking, create_vault, ""},
    {"load_tree", Kind::Blocking, load_tree, ""},
    {"get_settings", Kind::Sync, get_settings, ""},
    {"show_in_main", Kind::Sync, show_in_main, "what"},
    {"open_settings_window", Kind::Async, open_settings_window, ""},
    {"take_open_links", Kind::Sync, take_open_links, ""},
    {"set_opening_notes", Kind::Sync, set_opening_notes, "keys"},
    {"take_crashed_notes", Kind::Sync, take_crashed_notes, ""},
    {"record_usage", Kind::Sync, record_usage, "event"},
    // Notes and folders
    // History
    // Search
    // Links and tags
    // Projects
    // Issue edits
    // Templates and app data
    {"list_templates", Kind::Sync, list_templates, ""},
    {"read_template", Kind::Sync, read_template, "name"},
    {"write_template", Kind::Sync, write_template, "name,content"},
    {"reveal_templates", Kind::Sync, reveal_templates, ""},
    {"read_app_data", Kind::Sync, read_app_data, "name"},
    {"write_app_data", Kind::Sync, write_app_data, "name,content"},
});

}  // namespace

std::span<const CommandEntry> command_registry() { return kRegistry; }

}  // namespace tamsel::commands
