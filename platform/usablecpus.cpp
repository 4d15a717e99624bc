/*
 * Asks the scheduler for the calling thread's affinity mask first, then falls back to the hardware
 * count, then 1.
 */
#include "platform/usablecpus.h"

#include <sched.h>

#include <thread>

namespace mc {

int usableCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  const unsigned hw = std::thread::hardware_concurrency();
  return hw > 0 ? static_cast<int>(hw) : 1;
}

}  // namespace mc
