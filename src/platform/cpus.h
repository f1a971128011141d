// How many processors this process may run on: the threads that share a scan are sized by
// it. It is the calling thread's CPU affinity (what `taskset` and container CPU sets
// narrow), not the number of processors the machine has; at least 1.
#pragma once

#include <cstddef>

namespace tamsel::platform {

std::size_t usable_cpus();

}  // namespace tamsel::platform
