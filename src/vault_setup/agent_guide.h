// The guide files for agents that work on a vault with ordinary file tools: AGENTS.md (the
// vault's layout, note format, editing rules and issue conventions) and CLAUDE.md (one line
// pointing at AGENTS.md), written into the vault folder beside "notes" when a vault is
// opened in the desktop application.
//
// A file that is already there is never touched, so the user's and agents' edits to the
// guide stay; deleting one brings it back at the next opening. The texts are kept under
// resources/agent_guide/ (guide_resources.h).
#pragma once

#include <filesystem>
#include <string_view>

#include "base/error.h"

namespace tamsel::agent_guide {

// The texts written, byte for byte.
std::string_view agents_guide_text();
std::string_view claude_pointer_text();

// Writes AGENTS.md, then CLAUDE.md, each only when no entry of that name exists (a file,
// a folder or a link, even a dangling one). Io at the first failed write; CLAUDE.md is not
// tried after AGENTS.md failed.
Result<void> write_agent_guide(const std::filesystem::path& vault);

}  // namespace tamsel::agent_guide
