// The page's edits of single issues in place: status, priority, text, position next to
// another issue of the same note, and removing the notes written under an issue. Each names
// the issue by its note's rel, its line and its text as last listed; an issue whose line has
// changed since is refused with "task no longer exists" and nothing is written.
#pragma once

#include "commands/call.h"

namespace tamsel::commands {

Reply set_issue_status(const Call& call);
Reply set_issue_priority(const Call& call);
Reply replace_issue_text(const Call& call);
Reply move_issue(const Call& call);
Reply remove_issue_notes(const Call& call);

}  // namespace tamsel::commands
