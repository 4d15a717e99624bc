// Whether a planned batch run can run on the processes mpirun started, checked before
// anything is written: the box must give every process a block along every axis, the
// run's threads must fit every process's CPUs, the box must be one process 0 can
// gather, and every process's share (process 0's with the gathered box and the
// analyses) must fit the memory of its machine, the processes of one machine together;
// what the engine on processes does not keep yet (initial and analysed lattice files)
// is refused by name.
#pragma once

#include <span>
#include <string>

#include "app/batchplan.h"
#include "model/memorymodel.h"

namespace mc {

// "" when the run can go on `processes` processes (always on one), else the reason.
// `resources` lists what each process has, by process; without it only the box is
// checked.
std::string processesRefusal(const BatchPlan& plan, int processes, std::span<const ProcessResources> resources = {});

}  // namespace mc
