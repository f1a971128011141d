// The usage events the page counts. The back end accepts these and "app_open", which it
// counts itself; any other name would be dropped there.

export const usageEvents = [
  'split',
  'view_graph',
  'view_projects',
  'view_library',
  'palette',
  'paragraph_focus',
  'focus_mode',
  'search_panel',
  'tasks_project',
  'issue_capture',
  'import',
  'agent_activity',
  'zoom',
  'board_view',
  'find_replace',
  'note_history',
  'issue_status',
  'issue_priority',
  'issue_move',
  'issue_add',
  'issue_promote',
  'issue_brief',
  'export_pdf',
  'export_html',
  'export_copy',
] as const;

export type UsageEvent = (typeof usageEvents)[number];
