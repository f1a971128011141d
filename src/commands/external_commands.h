// The commands on Markdown files outside any vault ("outside notes"): authorising them
// (the open dialog, the page's list of files it had open, links followed), taking the files
// opened at start, and reading, writing, renaming, trashing, exporting them and saving
// pictures beside them. Every command on one note first checks that the user brought that
// very file in (check_external_authorized); the page alone cannot add a file.
#pragma once

#include "commands/call.h"

namespace tamsel::commands {

Reply choose_external_notes(const Call& call);
Reply authorize_external_notes(const Call& call);
Reply take_opened_external_notes(const Call& call);
Reply read_external_note(const Call& call);
Reply write_external_note(const Call& call);
Reply rename_external_note(const Call& call);
Reply delete_external_note(const Call& call);
Reply save_external_image(const Call& call);
Reply open_external_link(const Call& call);
Reply export_external_note(const Call& call);

}  // namespace tamsel::commands
