// Whether an address is plain http:// to this machine (127.0.0.1 or localhost): the update
// check and the usage report accept such an address only behind their test switches, so a
// test can serve them from a local server without TLS.
#pragma once

#include <string_view>

namespace tamsel::shell {

inline bool is_loopback_http(std::string_view url) {
  for (std::string_view host : {"http://127.0.0.1", "http://localhost"}) {
    if (!url.starts_with(host)) continue;
    const std::string_view rest = url.substr(host.size());
    if (rest.empty() || rest.front() == ':' || rest.front() == '/') return true;
  }
  return false;
}

}  // namespace tamsel::shell
