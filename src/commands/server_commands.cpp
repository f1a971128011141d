/*
 * Binds the agents section's commands to the functions of shell/mcp_control.h: each takes what it
 * needs from the call, passes it on and wraps the outcome in a Reply. An argument that can't be
 * read goes back through reply_refusal and a failed lookup through reply_error, both before the
 * work begins.
 */
#include "commands/server_commands.h"

#include "records/enums.h"
#include "shell/mcp_control.h"

namespace tamsel::commands {

Reply mcp_status(const Call& call) { return reply(tamsel::mcp_status(call.app())); }

Reply mcp_server_start(const Call& call) { return reply(tamsel::mcp_server_start(call.app())); }

Reply mcp_server_stop(const Call& call) { return reply(tamsel::mcp_server_stop(call.app())); }

Reply mcp_set_access(const Call& call) {
  auto access = call.arg<CliAccess>("access");
  if (!access) return reply_refusal(access.error());
  return reply(tamsel::mcp_set_access(call.app(), *access));
}

Reply mcp_rotate_token(const Call& call) { return reply(tamsel::mcp_rotate_token(call.app())); }

Reply mcp_install_cli(const Call& call) {
  const platform::Env& env = call.app().services().env;
  // The path is looked up only for its error, so a missing home folder is answered before the
  // executable is sought; the path itself is not passed on.
  if (auto shim = cli_shim_path(env); !shim) return reply_error(shim.error());
  auto executable = running_executable();
  if (!executable) return reply_error(executable.error());
  return reply(install_cli_shim(env, *executable));
}

Reply mcp_uninstall_cli(const Call& call) {
  const platform::Env& env = call.app().services().env;
  if (auto shim = cli_shim_path(env); !shim) return reply_error(shim.error());
  auto executable = running_executable();
  if (!executable) return reply_error(executable.error());
  return reply(uninstall_cli_shim(env, *executable));
}

}  // namespace tamsel::commands
