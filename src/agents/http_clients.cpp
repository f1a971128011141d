#include "agents/http_clients.h"

namespace tamsel::cli {

void HttpClientRegistry::record_client(std::string_view name, std::int64_t now_ms) {
  if (name.empty()) return;
  std::lock_guard lock(mutex_);
  if (auto it = last_seen_.find(name); it != last_seen_.end()) {
    it->second = now_ms;
  } else if (last_seen_.size() < kMaxNames) {
    last_seen_.emplace(std::string(name), now_ms);
  }
}

std::vector<std::string> HttpClientRegistry::recent_http_clients(std::int64_t since_ms) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  for (const auto& [name, seen] : last_seen_) {
    if (seen >= since_ms) names.push_back(name);
  }
  return names;
}

}  // namespace tamsel::cli
