// The commands of the vault and of the start: opening a vault, its tree, the settings the
// page reads before it draws, the main and settings windows, deep links, the crash-recovery
// list and usage events.
#pragma once

#include "commands/call.h"

namespace tamsel::commands {

Reply record_usage(const Call& call);

}  // namespace tamsel::commands
