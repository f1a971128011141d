// The client names the local MCP HTTP server has seen, each with the time it was last
// seen, so that the agents-online view can name agents that speak HTTP.
//
// The server records a name for every accepted POST that carries one; readers ask for the
// names seen since a time. At most 64 names are kept: once full, a new name is not
// recorded, while the known ones keep their times fresh. Names are never removed; a new
// registry goes with each start of the server. Safe to use from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tamsel::cli {

class HttpClientRegistry {
 public:
  static constexpr std::size_t kMaxNames = 64;

  // Sets the name's last-seen time to `now_ms`, adding the name while there is room. An
  // empty name is not recorded.
  void record_client(std::string_view name, std::int64_t now_ms);

  // The names last seen at or after `since_ms`, in byte order of the names.
  std::vector<std::string> recent_http_clients(std::int64_t since_ms) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::int64_t, std::less<>> last_seen_;
};

}  // namespace tamsel::cli
