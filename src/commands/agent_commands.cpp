/*
 * Turns each call into typed arguments and a vault root, then hands both to the agent_activity
 * functions and returns their reply as it is. Arguments are read before the vault is looked up, so
 * a malformed call is refused even when no vault is open. A bad argument leaves through
 * reply_refusal, a missing vault through reply_error. agents_online goes its own way: it needs no
 * open vault and joins the session files with the running server's client names.
 */
#include "commands/agent_commands.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "agents/agent_activity.h"
#include "agents/agents_online.h"
#include "commands/vault_commands.h"

namespace tamsel::commands {

Reply task_changes(const Call& call) {
  auto agent = call.arg<std::string>("agent");
  if (!agent) return reply_refusal(agent.error());
  auto rel = call.arg<std::string>("rel");
  if (!rel) return reply_refusal(rel.error());
  auto title = call.arg<std::string>("title");
  if (!title) return reply_refusal(title.error());
  auto closed_ms = call.arg<std::int64_t>("closedMs");
  if (!closed_ms) return reply_refusal(closed_ms.error());
  auto root = call.state().vault_root();
  if (!root) return reply_error(root.error());
  return agent_activity::task_changes(*root, *agent, *rel, *title, *closed_ms);
}

Reply agent_activity(const Call& call) {
  auto limit = call.usize("limit");
  if (!limit) return reply_refusal(limit.error());
  auto root = call.state().vault_root();
  if (!root) return reply_error(root.error());
  return agent_activity::agent_activity(*root, *limit);
}

Reply agent_activity_tail(const Call& call) {
  auto offset = call.u64("offset");
  if (!offset) return reply_refusal(offset.error());
  auto root = call.state().vault_root();
  if (!root) return reply_error(root.error());
  return agent_activity::agent_activity_tail(*root, *offset);
}

Reply agent_writes_since(const Call& call) {
  auto since = call.arg<std::int64_t>("since");
  if (!since) return reply_refusal(since.error());
  auto root = call.state().vault_root();
  if (!root) return reply_error(root.error());
  return agent_activity::agent_writes_since(*root, *since);
}

Reply agent_write_change(const Call& call) {
  auto rel = call.arg<std::string>("rel");
  if (!rel) return reply_refusal(rel.error());
  // Two layers: the outer result says whether the argument could be read, the inner optional
  // whether there is a value. A missing key or null passes on as an empty optional, while a string
  // such as "x" is refused.
  auto before = call.arg<std::optional<std::int64_t>>("before");
  if (!before) return reply_refusal(before.error());
  auto at = call.arg<std::int64_t>("at");
  if (!at) return reply_refusal(at.error());
  auto root = call.state().vault_root();
  if (!root) return reply_error(root.error());
  return agent_activity::agent_write_change(*root, *rel, *before, *at);
}

Reply recent_agent_write(const Call& call) {
  auto rel = call.arg<std::string>("rel");
  if (!rel) return reply_refusal(rel.error());
  auto root = call.state().vault_root();
  if (!root) return reply_error(root.error());
  // How recent a write is gets judged by the services' clock, so a fixed clock makes the answer
  // repeatable.
  return agent_activity::recent_agent_write(*root, *rel, call.app().services().clock);
}

Reply agents_online(const Call& call) {
  const AppServices& services = call.app().services();
  // Loaded anew on each call, so a changed vaultPath counts from the next call on.
  const AppConfig config = services.settings.load_config();
  auto folder = app_data_dir(call.app());
  if (!folder) return reply_error(folder.error());
  // The server's names are taken under McpServer's lock; the session scan, which walks a
  // folder and asks after processes, runs without it.
  std::vector<std::string> http_names;
  {
    McpServer& holder = call.server();
    std::lock_guard lock(holder.mutex);
    // Without a running server the names stay empty and the session files alone decide the answer.
    if (holder.server && holder.server->running()) {
      http_names = cli::http_clients_online(&holder.server->http_clients(), services.clock);
    }
  }
  // Sessions are matched against the vaultPath of the settings, not against the vault open in the
  // application state.
  const std::vector<Session> sessions = cli::agents_online_blocking(*folder, config.vaultPath);
  return reply_value(cli::agent_names_online(sessions, http_names));
}

}  // namespace tamsel::commands
