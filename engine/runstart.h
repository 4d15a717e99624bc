// Run start: the quantities derived from the run parameters, in two parts (the driver
// reports the start time between them), and the random initial structure.
#pragma once

#include <cstdint>

#include "model/runparams.h"
#include "engine/lattice.h"
#include "engine/runstate.h"
#include "platform/random.h"

namespace mc {

// Integer forms NX, NY, NZ, NQ, NITER, then NNEIGH, MISPAR, DTHETA and NSTART = 1.
void runStartDerive(RunParams& p, RunState& run);

// NSITES (capped at the 32-bit range for a box of more sites), NSUCC = 0, NOUT = 0,
// EBOND, BETAJ (a run continued from a checkpoint takes these and then its counters
// from the checkpoint).
void runStartCounters(const RunParams& p, RunState& run);

// runStartCounters; then seeds `rng` with `seed` and fills the box.
void runStartInitialise(const RunParams& p, RunState& run, SeedPair seed, Lecuyer& rng,
                        Lattice& IQ);

// IQ(i, j, k) = trunc(NQ x r + 1), i outermost, k innermost.
void randomStructure(int32_t NX, int32_t NY, int32_t NZ, int32_t NQ, Lecuyer& rng,
                     Lattice& IQ);

}  // namespace mc
