// The commands of the import dialog: the other applications' note collections found for this
// user, a folder picked by the user, and the import of a folder into the open vault. The
// discovery, the import and the conversion of notes belong to documents/import/.
#pragma once

#include "commands/call.h"

namespace tamsel::commands {

// Blocking: each walks folders or waits for the dialog on the blocking pool.
Reply import_sources(const Call& call);
Reply choose_import_folder(const Call& call);
Reply import_library(const Call& call);

}  // namespace tamsel::commands
