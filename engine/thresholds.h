// The Metropolis rule on a whole number of bonds: the threshold table PTAB and the
// threshold an uphill move's acceptance number s (1..2147483647) must not exceed.
#pragma once

#include <cstdint>

#include "engine/runstate.h"

namespace mc {

// PTAB(n) = trunc(2147483647 x exp(-n x BETAJ)), n = 1..NNEIGH, in 32-bit reals.
void fillThresholds(RunState& run);

// Threshold for an uphill change DELE > 0: PTAB(trunc(DELE)) for a change of at least
// one bond; below one bond (possible only with misorientation weighting) the same
// formula taken at DELE itself.
int32_t uphillThreshold(float DELE, const RunState& run);

// The acceptance number drawn from r: trunc(2147483647 x r + 1).
inline int32_t acceptanceNumber(float r) {
  return static_cast<int32_t>(2147483647.0f * r + 1.0f);
}

}  // namespace mc
