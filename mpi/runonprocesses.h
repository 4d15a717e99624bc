// The program on the processes mpirun started: MPI set up and ended around it, process
// 0 running the program, the others following its engine (mpi/followrun.h), and every
// process exiting with process 0's status. Started without mpirun, or on one process,
// the program runs as it always does.
#pragma once

#include <functional>
#include <vector>

#include "model/memorymodel.h"
#include "mpi/rankwatch.h"

namespace mc {

// What process 0's program is told of the processes it runs on.
struct ProcessesRun {
  int processes = 1;
  RankWatch* watch = nullptr;                // on more than one process
  std::vector<ProcessResources> resources;  // by process, on more than one
};

// `program(run)` on process 0 and its status on every process. When the processes
// were started with different command lines, none runs: process 0 says so and every
// process returns `usageStatus`. A process that fails on its own ends the run on every
// process with `failureStatus` (mpi/rankfault.h, mpi/rankwatch.h).
int runOnProcesses(int& argc, char**& argv, int usageStatus, int failureStatus,
                   const std::function<int(const ProcessesRun& run)>& program);

}  // namespace mc
