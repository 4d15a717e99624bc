// The processes other than 0 of a run under mpirun: each holds its share of the box in
// an MpiEngine and does what process 0's commands say, writing nothing, until the end
// command, whose exit status it returns so that every process exits alike.
#pragma once

#include <mpi.h>

#include "mpi/rankwatch.h"

namespace mc {

// Collective with process 0's MpiRunEngine and endRun (mpi/mpirunengine.h); the steps
// made are told to `watch`.
int followRun(MPI_Comm world, RankWatch& watch);

}  // namespace mc
