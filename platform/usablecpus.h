// The number of CPUs this process may run on: the CPUs of its affinity mask (as
// taskset or a container's cpuset restrict it), else the machine's thread count, and
// at least 1. Every default thread count of a run is this number.
#pragma once

namespace mc {

int usableCpus();

}  // namespace mc
