// The commands of the agents section of the settings: the local MCP server's status, start
// and stop, its token, what agents may do in the open vault, and the command-line launcher.
// Each answers at once; the work is shell/mcp_control.h's.
#pragma once

#include "commands/call.h"

namespace tamsel::commands {

Reply mcp_status(const Call& call);
Reply mcp_server_start(const Call& call);
Reply mcp_server_stop(const Call& call);
Reply mcp_set_access(const Call& call);
Reply mcp_rotate_token(const Call& call);
Reply mcp_install_cli(const Call& call);
Reply mcp_uninstall_cli(const Call& call);

}  // namespace tamsel::commands
