/*
 * Derives the number of worker threads from the cores in the process's affinity mask.
 */
#include "engine/threads/worker_threads.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace qv {

unsigned usable_cores() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    const int count = CPU_COUNT(&allowed);
    if (count > 0) return static_cast<unsigned>(count);
  }
  // hardware_concurrency may give 0 when the count is unknown.
  return std::max(1u, std::thread::hardware_concurrency());
}

// 2 cores give 2 threads, 16 give 4.
unsigned worker_threads_for(unsigned cores) { return std::clamp(cores, 1u, 4u); }

unsigned worker_threads() { return worker_threads_for(usable_cores()); }

}  // namespace qv
