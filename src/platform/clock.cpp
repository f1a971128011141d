/*
 * Reads the system's wall clock, which can step backwards when the time is reset, so successive
 * readings need not increase.
 */
#include "platform/clock.h"

#include <chrono>

namespace tamsel::platform {

std::int64_t SystemClock::now_ms() const {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  return ms < 0 ? 0 : static_cast<std::int64_t>(ms);
}

}  // namespace tamsel::platform
