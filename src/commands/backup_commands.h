// The commands of the settings window's backup section: the backup status of the open vault
// (folder, proposed cloud-drive folders, last run), setting, choosing or clearing the backup
// folder, a backup at once, and showing the folder in the file manager. The archives, the
// schedule and the record of each run belong to backup/ and shell/backups.h.
#pragma once

#include "commands/call.h"

namespace tamsel::commands {

Reply get_backup(const Call& call);
Reply set_backup_folder(const Call& call);
// Blocking: the folder dialog waits on the blocking pool.
Reply choose_backup_folder(const Call& call);
// Blocking: the backup is written on the blocking pool.
Reply run_backup_now(const Call& call);
Reply reveal_backup_folder(const Call& call);

}  // namespace tamsel::commands
