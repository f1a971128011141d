// The commands of a note's history: keep its current text as a distinct version on demand,
// list its versions (newest first, each with the agent that wrote it when the agent log
// says so), and read one version's text; and the export of a note's text to a file the user
// picks, which may then be revealed in the file manager (only files exported in this run).
//
// Every rel is checked with the vault's path rules before any history folder is touched, so
// a rel that could lead out of the history folder is refused, never read.
#pragma once

#include "commands/call.h"

namespace tamsel::commands {

Reply snapshot_note(const Call& call);
Reply read_history_snapshot(const Call& call);
Reply note_history(const Call& call);
Reply export_note(const Call& call);
Reply reveal_export(const Call& call);

}  // namespace tamsel::commands
