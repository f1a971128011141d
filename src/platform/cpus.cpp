#include "platform/cpus.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace tamsel::platform {

std::size_t usable_cpus() {
  // A set large enough for any machine this runs on; the fixed cpu_set_t holds only 1,024.
  constexpr int kMaxCpus = 8192;
  cpu_set_t* set = CPU_ALLOC(kMaxCpus);
  if (set != nullptr) {
    const std::size_t size = CPU_ALLOC_SIZE(kMaxCpus);
    CPU_ZERO_S(size, set);
    const int count = ::sched_getaffinity(0, size, set) == 0 ? CPU_COUNT_S(size, set) : 0;
    CPU_FREE(set);
    if (count > 0) return static_cast<std::size_t>(count);
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace tamsel::platform
