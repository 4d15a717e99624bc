// The Monte Carlo step exactly as the model reads, without any shortcut: the clamped
// neighbour list and both energies for every attempt, the threshold table filled at
// every uphill move. The engine's own step must give the same lattice bit for bit.
#pragma once

#include <cstdint>
#include <functional>

#include "model/runparams.h"
#include "engine/lattice.h"
#include "engine/runstate.h"
#include "platform/random.h"

namespace mc::testing {

// The weight of an unlike pair of orientations; none: the circle's, from MISPAR and
// DTHETA.
using ReferenceWeight = std::function<float(int32_t, int32_t)>;

// Performs run.NSITES attempts on IQ and returns the number accepted. With `particles`
// a site or candidate of orientation 0 is rejected after a fifth number is drawn.
int64_t referenceStep(const RunParams& p, RunState& run, Lecuyer& rng, Lattice& IQ,
                      const ReferenceWeight& w = {}, bool particles = false);

}  // namespace mc::testing
