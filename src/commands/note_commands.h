// The commands of the notes and folders of the open vault: read a note, overwrite it, save it
// from the editor (merging with a change made on disk meanwhile), create notes and folders,
// rename, move, trash and reveal them, and the first part of many notes for previews.
//
// Each takes the open vault's root and makes one call into the vault store, the link
// rewriting of renames and moves, or the merging save. Only write_note and save_note record
// their write in SelfWrites: every other change reaches the page through the vault watcher
// like a change from outside.
#pragma once

#include "commands/call.h"

namespace tamsel::commands {

Reply read_note(const Call& call);
Reply write_note(const Call& call);
Reply save_note(const Call& call);
Reply create_note(const Call& call);
Reply create_folder(const Call& call);
Reply rename_entry(const Call& call);
Reply move_entry(const Call& call);
Reply delete_entry(const Call& call);
Reply reveal_entry(const Call& call);
Reply note_heads(const Call& call);

}  // namespace tamsel::commands
