// The registry of the page's commands: each name with its kind, its function and the keys it
// reads. Commands are added here as they are built; the page's client (web/src/api/
// commands.json) names every command, and a test checks the two agree.
#pragma once

#include <span>

#include "commands/dispatch.h"

namespace tamsel::commands {

std::span<const CommandEntry> command_registry();

}  // namespace tamsel::commands
