// How many processes the program runs on: those of MPI_COMM_WORLD once MPI is
// initialised (the program started by mpirun), 1 otherwise.
#pragma once

#include <mpi.h>

namespace mc {

inline int mpiProcesses() {
  int initialised = 0, finalised = 0;
  MPI_Initialized(&initialised);
  MPI_Finalized(&finalised);
  if (!initialised || finalised) return 1;
  int size = 1;
  MPI_Comm_size(MPI_COMM_WORLD, &size);
  return size;
}

}  // namespace mc
