// The page's projects: folders marked as projects, the issues (task lines) of the vault and
// of one project, the projects with their counts by status, adding a task line or an issue
// note to a project, and reading and writing back the text around one issue under a
// revision check.
#pragma once

#include "commands/call.h"

namespace tamsel::commands {

Reply vault_issues(const Call& call);
Reply project_issues(const Call& call);
Reply list_projects(const Call& call);
Reply issue_context(const Call& call);
Reply set_project(const Call& call);
Reply add_issue(const Call& call);
Reply create_issue_note(const Call& call);
Reply write_issue_context(const Call& call);

}  // namespace tamsel::commands
