#include "commands/vault_commands.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace tamsel::commands {

namespace {

// The interface actions that are counted; any other name is dropped.
constexpr std::array<std::string_view, 26> kUsageEvents = {
    "split",        "app_open",       "view_projects", "palette",       "import",       "view_graph",
    "board_view",   "focus_mode",     "export_pdf",    "export_html",   "export_copy",  "view_library",
    "find_replace", "note_history",   "zoom",          "paragraph_focus", "search_panel", "issue_status",
    "issue_priority", "issue_move",   "issue_add",     "issue_capture", "issue_promote", "issue_brief",
    "tasks_project", "agent_activity"};

}  // namespace

Reply record_usage(const Call& call) {
  auto event = call.arg<std::string>("event");
  if (!event) return reply_refusal(event.error());
  if (std::ranges::find(kUsageEvents, *event) != kUsageEvents.end()) {
    call.app().services().usage.count_usage_event(*event);
  }
  return reply_null();
}

}  // namespace tamsel::commands
