// Local calendar time, computed in this process from the system's time-zone rules.
//
// Dates in note names ("journal/2026-10-18.md") and the stamps written into task lines are
// local times. They come from localtime_r and strftime here, never from another program,
// so a missing helper program can never turn today into some fixed day.
#pragma once

#include <cstdint>
#include <string>

#include "base/error.h"
#include "platform/clock.h"

namespace tamsel::platform {

// The local time of `ms` (milliseconds since the Unix epoch) formatted with a strftime
// pattern. Io (EOVERFLOW) when the time has no local calendar form.
Result<std::string> format_local_time(std::int64_t ms, const char* pattern);

// Today's local date as "YYYY-MM-DD", by the clock.
Result<std::string> local_date_today(const Clock& clock);

}  // namespace tamsel::platform
