// The way back of the engine's gather: the whole box on process 0 cut into the
// processes' sub-boxes and each piece sent to the process that holds it (the simple
// form, one MPI_Scatterv of the box that process 0 read whole). Invariant: every
// process receives exactly the sites of its own sub-box, i fastest.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "mpi/mpidomain.h"

namespace mc {

// Collective over d.comm(): `box` (exactly NX x NY x NZ sites, i fastest) is read on
// process 0 only. std::length_error on every process for a box of more than 2^31 - 1 sites,
// before anything is sent.
std::vector<int32_t> scatterBox(const MpiDomain& d, int32_t NX, int32_t NY, int32_t NZ, std::span<const int32_t> box);

}  // namespace mc
