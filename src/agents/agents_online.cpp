#include "agents/agents_online.h"

#include <algorithm>

#include "user_folder/sessions.h"
#include "records/orderings.h"
#include "agents/agent_names.h"

namespace tamsel::cli {
namespace fs = std::filesystem;

std::vector<Session> agents_online_blocking(const fs::path& app_folder, const std::optional<std::string>& vault_path,
                                            const platform::ProcessProbe& is_running) {
  if (!vault_path) return {};
  return list_live_sessions(sessions_folder(app_folder), *vault_path, is_running);
}

std::vector<std::string> http_clients_online(const HttpClientRegistry* http_clients, const platform::Clock& clock) {
  if (http_clients == nullptr) return {};
  const std::int64_t now = clock.now_ms();
  const std::int64_t since = now < kHttpClientWindowMs ? 0 : now - kHttpClientWindowMs;
  return http_clients->recent_http_clients(since);
}

std::vector<std::string> agent_names_online(const std::vector<Session>& sessions,
                                            const std::vector<std::string>& http_names) {
  std::vector<std::string> names;
  names.reserve(sessions.size() + http_names.size());
  const auto add = [&names](std::string_view raw) {
    std::string name = normalize_agent_name(raw);
    if (!name.empty()) names.push_back(std::move(name));
  };
  for (const Session& s : sessions) add(s.client);
  for (const std::string& n : http_names) add(n);
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return records::text_less(a, b); });
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

Result<std::vector<std::string>> agents_online(const std::optional<std::string>& vault_path,
                                               const Result<fs::path>& app_folder,
                                               const HttpClientRegistry* http_clients, const platform::Clock& clock,
                                               const platform::ProcessProbe& is_running) {
  if (!app_folder) return fail(AppError::other(app_folder.error().payload()));
  std::vector<std::string> http_names = http_clients_online(http_clients, clock);
  const std::vector<Session> sessions = agents_online_blocking(*app_folder, vault_path, is_running);
  return agent_names_online(sessions, http_names);
}

}  // namespace tamsel::cli
