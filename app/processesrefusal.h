// Whether a planned batch run can run on the processes mpirun started, checked before
// anything is written: the box must give every process a block along every axis, and
// what the engine on processes does not keep yet (initial and analysed lattice files)
// is refused by name.
#pragma once

#include <string>

#include "app/batchplan.h"

namespace mc {

// "" when the run can go on `processes` processes (always on one), else the reason.
std::string processesRefusal(const BatchPlan& plan, int processes);

}  // namespace mc
