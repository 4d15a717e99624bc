// The Monte Carlo step exactly as the model reads, without any shortcut: the clamped
// neighbour list and both energies for every attempt, the threshold table filled at
// every uphill move. The engine's own step must give the same lattice bit for bit.
#pragma once

#include <cstdint>

#include "model/runparams.h"
#include "engine/lattice.h"
#include "engine/runstate.h"
#include "platform/random.h"

namespace mc::testing {

// Performs run.NSITES attempts on IQ and returns the number accepted.
int64_t referenceStep(const RunParams& p, RunState& run, Lecuyer& rng, Lattice& IQ);

}  // namespace mc::testing
