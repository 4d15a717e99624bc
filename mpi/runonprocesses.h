// The program on the processes mpirun started: MPI set up and ended around it, process
// 0 running the program, the others following its engine (mpi/followrun.h), and every
// process exiting with process 0's status. Started without mpirun, or on one process,
// the program runs as it always does.
#pragma once

#include <functional>

namespace mc {

// `program(P)` on process 0 (P processes) and its status on every process. When the
// processes were started with different command lines, none runs: process 0 says so
// and every process returns `usageStatus`.
int runOnProcesses(int& argc, char**& argv, int usageStatus, const std::function<int(int processes)>& program);

}  // namespace mc
