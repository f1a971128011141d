// The two forms of an agent's name: the one written into task lines and the agent log, and
// the one a usage event carries. Both are pure text functions that never fail.
#pragma once

#include <string>
#include <string_view>

namespace tamsel {

// The form of an agent name written into task lines and logs: trimmed, inner white space
// made "-" one for one, only letters, digits, "-", "/" and "_" kept. May be empty.
std::string normalize_agent_name(std::string_view name);

// The client name as a usage-event word: lower case, ASCII letters and digits, every run of
// other characters one "-", at most 32 characters, "unknown" when nothing is left.
std::string agent_slug(std::string_view client);

}  // namespace tamsel
