// The commands behind the agent activity views: the feed of the agent log and its tail, the
// notes agents changed lately, one write's change, the agent writing a note right now, what
// an agent changed for a task, and the agents connected now.
//
// Each reads on the blocking pool and never fails once it runs: an unreadable log reads as
// empty. The six vault commands need an open vault; agents_online answers from the settings,
// the session files and the running server's client names.
#pragma once

#include "commands/call.h"

namespace tamsel::commands {

Reply task_changes(const Call& call);
Reply agent_activity(const Call& call);
Reply agent_activity_tail(const Call& call);
Reply agent_writes_since(const Call& call);
Reply agent_write_change(const Call& call);
Reply recent_agent_write(const Call& call);
Reply agents_online(const Call& call);

}  // namespace tamsel::commands
