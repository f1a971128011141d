/*
 * Binds each command name the page may send to the function that answers it, in one table built at
 * compile time. A new command needs its header included here and one line in the table, with a
 * name not used before. The compiler does not check the key text against the function. It has to
 * follow the order in which the function reads its arguments, optional ones included: search_notes
 * reads `query` and then `limit`, so its line says "query,limit". A command that reads no argument
 * has an empty text. The table is constant and leaves this code only through command_registry().
 */
#include "commands/registry.h"

#include <array>

#include "commands/agent_commands.h"
#include "commands/backup_commands.h"
#include "commands/external_commands.h"
#include "commands/history_commands.h"
#include "commands/image_commands.h"
#include "commands/import_commands.h"
#include "commands/issue_commands.h"
#include "commands/link_commands.h"
#include "commands/note_commands.h"
#include "commands/print_commands.h"
#include "commands/project_commands.h"
#include "commands/search_commands.h"
#include "commands/server_commands.h"
#include "commands/settings_commands.h"
#include "commands/template_commands.h"
#include "commands/upload_commands.h"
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
    {"export_note", Kind::Blocking, export_note, "rel,content"},
    {"reveal_export", Kind::Sync, reveal_export, "path"},
    // Search
    {"search_notes", Kind::Blocking, search_notes, "query,limit"},
    {"search_vault", Kind::Blocking, search_vault, "query,folder,tag"},
    // Links and tags
    {"link_mention", Kind::Sync, link_mention, "rel,line,text,target,href"},
    {"note_backlinks", Kind::Blocking, note_backlinks, "rel"},
    {"unlinked_mentions", Kind::Blocking, unlinked_mentions, "rel"},
    {"link_graph", Kind::Blocking, link_graph, ""},
    {"list_tags", Kind::Blocking, list_tags, ""},
    {"notes_with_tag", Kind::Blocking, notes_with_tag, "tag"},
    // Projects
    {"set_project", Kind::Sync, set_project, "rel,on"},
    {"add_issue", Kind::Sync, add_issue, "project,text,status"},
    {"create_issue_note", Kind::Sync, create_issue_note, "project,title,body"},
    {"write_issue_context", Kind::Sync, write_issue_context, "rel,start,end,rev,content"},
    {"vault_issues", Kind::Blocking, vault_issues, ""},
    {"project_issues", Kind::Blocking, project_issues, "rel"},
    {"list_projects", Kind::Blocking, list_projects, ""},
    {"issue_context", Kind::Blocking, issue_context, "rel,line"},
    // Issue edits
    {"set_issue_status", Kind::Sync, set_issue_status, "rel,line,text,status"},
    {"set_issue_priority", Kind::Sync, set_issue_priority, "rel,line,text,priority"},
    {"replace_issue_text", Kind::Sync, replace_issue_text, "rel,line,text,newText"},
    {"move_issue", Kind::Sync, move_issue, "rel,line,text,targetLine,targetText,after"},
    {"remove_issue_notes", Kind::Sync, remove_issue_notes, "rel,line,text"},
    // Templates and app data
    {"list_templates", Kind::Sync, list_templates, ""},
    {"read_template", Kind::Sync, read_template, "name"},
    {"write_template", Kind::Sync, write_template, "name,content"},
    {"reveal_templates", Kind::Sync, reveal_templates, ""},
    {"read_app_data", Kind::Sync, read_app_data, "name"},
    {"write_app_data", Kind::Sync, write_app_data, "name,content"},
    // Agent activity
    {"task_changes", Kind::Blocking, task_changes, "agent,rel,title,closedMs"},
    {"agent_activity", Kind::Blocking, agent_activity, "limit"},
    {"agent_activity_tail", Kind::Blocking, agent_activity_tail, "offset"},
    {"agent_writes_since", Kind::Blocking, agent_writes_since, "since"},
    {"agent_write_change", Kind::Blocking, agent_write_change, "rel,before,at"},
    {"recent_agent_write", Kind::Blocking, recent_agent_write, "rel"},
    {"agents_online", Kind::Blocking, agents_online, ""},
    // Images and assets
    {"save_image_asset", Kind::Sync, save_image_asset, "data,extension"},
    {"trash_assets", Kind::Sync, trash_assets, "names"},
    {"open_local_image", Kind::Sync, open_local_image, "path"},
    {"read_image", Kind::Async, read_image, "source"},
    {"list_unused_assets", Kind::Blocking, list_unused_assets, ""},
    {"save_image_as", Kind::Blocking, save_image_as, "source"},
    {"get_image_upload", Kind::Sync, get_image_upload, ""},
    {"set_image_upload", Kind::Sync, set_image_upload, "upload"},
    {"upload_image", Kind::Blocking, upload_image, "data,extension,command"},
    // Import
    {"import_sources", Kind::Blocking, import_sources, ""},
    {"choose_import_folder", Kind::Blocking, choose_import_folder, ""},
    {"import_library", Kind::Blocking, import_library, "path,kind"},
    // Settings
    {"set_theme", Kind::Sync, set_theme, "theme"},
    {"set_light_palette", Kind::Sync, set_light_palette, "palette"},
    {"set_dark_palette", Kind::Sync, set_dark_palette, "palette"},
    {"get_language", Kind::Sync, get_language, ""},
    {"set_language", Kind::Sync, set_language, "language"},
    {"set_outline_sound", Kind::Sync, set_outline_sound, "enabled"},
    {"set_cursor_animation", Kind::Sync, set_cursor_animation, "enabled"},
    {"get_typography", Kind::Sync, get_typography, ""},
    {"set_typography", Kind::Sync, set_typography, "typography"},
    {"get_typewriter_scroll", Kind::Sync, get_typewriter_scroll, ""},
    {"set_typewriter_scroll", Kind::Sync, set_typewriter_scroll, "enabled"},
    {"get_paragraph_focus", Kind::Sync, get_paragraph_focus, ""},
    {"set_paragraph_focus", Kind::Sync, set_paragraph_focus, "enabled"},
    {"get_usage_stats", Kind::Sync, get_usage_stats, ""},
    {"set_usage_stats", Kind::Sync, set_usage_stats, "enabled"},
    // Print and PDF
    {"start_print_export", Kind::Blocking, start_print_export, "markdown,vaultRoot,defaultName,kind"},
    {"current_print_job", Kind::Sync, current_print_job, ""},
    {"print_view_ready", Kind::Async, print_view_ready, "id,bodyHtml,pageCss,headings,missingImages"},
    {"hide_print_window", Kind::Sync, hide_print_window, ""},
    {"get_pdf_settings", Kind::Sync, get_pdf_settings, ""},
    {"set_pdf_settings", Kind::Sync, set_pdf_settings, "pdf"},
    // Backups
    {"get_backup", Kind::Sync, get_backup, ""},
    {"set_backup_folder", Kind::Sync, set_backup_folder, "folder"},
    {"choose_backup_folder", Kind::Blocking, choose_backup_folder, ""},
    {"run_backup_now", Kind::Blocking, run_backup_now, ""},
    {"reveal_backup_folder", Kind::Sync, reveal_backup_folder, ""},
    // Outside notes
    {"choose_external_notes", Kind::Blocking, choose_external_notes, ""},
    {"authorize_external_notes", Kind::Sync, authorize_external_notes, "paths"},
    {"take_opened_external_notes", Kind::Sync, take_opened_external_notes, ""},
    {"read_external_note", Kind::Sync, read_external_note, "path"},
    {"write_external_note", Kind::Sync, write_external_note, "path,content"},
    {"rename_external_note", Kind::Sync, rename_external_note, "path,name"},
    {"delete_external_note", Kind::Sync, delete_external_note, "path"},
    {"save_external_image", Kind::Sync, save_external_image, "path,data,extension"},
    {"open_external_link", Kind::Sync, open_external_link, "path,href"},
    {"export_external_note", Kind::Blocking, export_external_note, "path,content"},
    // Agent server
    {"mcp_status", Kind::Sync, mcp_status, ""},
    {"mcp_server_start", Kind::Sync, mcp_server_start, ""},
    {"mcp_server_stop", Kind::Sync, mcp_server_stop, ""},
    {"mcp_set_access", Kind::Sync, mcp_set_access, "access"},
    {"mcp_rotate_token", Kind::Sync, mcp_rotate_token, ""},
    {"mcp_install_cli", Kind::Sync, mcp_install_cli, ""},
    {"mcp_uninstall_cli", Kind::Sync, mcp_uninstall_cli, ""},
});

}  // namespace

// The table is private to this source, so this is the one way to reach it. It has static storage
// and never changes, so the span and the entries it points to stay valid for the whole run and can
// be read from several threads without a lock. The length comes from the table itself through
// std::to_array, so adding a line needs no count to be updated. The registry test walks this span
// and compares the key text as it stands: "rel,line" passes where "line,rel" or "rel, line" would
// fail.
std::span<const CommandEntry> command_registry() { return kRegistry; }

}  // namespace tamsel::commands
