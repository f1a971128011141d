#include "platform/local_time.h"

#include <cerrno>
#include <ctime>

namespace tamsel::platform {

Result<std::string> format_local_time(std::int64_t ms, const char* pattern) {
  // Floor division, so a time just before the epoch falls on the day before it.
  std::int64_t seconds = ms / 1000;
  if (ms % 1000 < 0) --seconds;
  const auto t = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return fail(AppError::io_errno(errno != 0 ? errno : EOVERFLOW));
  char buf[128];
  const std::size_t n = std::strftime(buf, sizeof buf, pattern, &local);
  return std::string(buf, n);
}

Result<std::string> local_date_today(const Clock& clock) { return format_local_time(clock.now_ms(), "%Y-%m-%d"); }

}  // namespace tamsel::platform
