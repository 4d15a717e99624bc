// The Metropolis rule on a whole number of bonds: the threshold table PTAB and the
// threshold an uphill move's acceptance number s (1..2147483647) must not exceed.
#pragma once

#include <cstdint>

#include "engine/attemptnumbers.h"
#include "engine/runstate.h"

namespace mc {

// PTAB(n) = trunc(2147483647 x exp(-n x BETAJ)), n = 1..NNEIGH, in 32-bit reals.
void fillThresholds(RunState& run);

// Threshold for an uphill change DELE > 0: PTAB(trunc(DELE)) for a change of at least
// one bond; below one bond (possible only with misorientation weighting) the same
// formula taken at DELE itself.
int32_t uphillThreshold(float DELE, const RunState& run);

}  // namespace mc
