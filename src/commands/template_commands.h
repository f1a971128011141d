// The commands of the small per-vault files kept in `.tamsel` beside the notes: note
// templates ("templates/{name}.md", offered as starting texts for new notes, shown in the
// file manager on request) and the page's app-data files ("{name}.json", stored and given
// back unchanged). The vault store owns the folders and the name rules.
#pragma once

#include "commands/call.h"

namespace tamsel::commands {

Reply list_templates(const Call& call);
Reply read_template(const Call& call);
Reply write_template(const Call& call);
Reply reveal_templates(const Call& call);
Reply read_app_data(const Call& call);
Reply write_app_data(const Call& call);

}  // namespace tamsel::commands
