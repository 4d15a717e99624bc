// The pair weight of a run whatever its orientation model, for whatever measures the
// energy: the crystal weights when the run has them (a particle weighing 1 there too),
// otherwise the circle's by MISPAR and DTHETA with, in a run with particles, a particle
// (0) weighing 1. It gives the weights the run's site rule decides with, and the
// boundary energy's (engine/bondweights.h) are these.
#pragma once

#include <cstdint>

#include "engine/crystalweights.h"
#include "engine/pairweight.h"

namespace mc {

struct RunPairWeight {
  float MISPAR = 0.0f, DTHETA = 0.0f;
  const CrystalWeights* crystals = nullptr;  // not owned; null: the circle
  bool particles = false;                    // orientation 0 is a particle
  float operator()(int32_t a, int32_t b) const {
    if (a == b) return 0.0f;
    if (crystals) return (*crystals)(a, b);
    if (particles && (a == 0 || b == 0)) return 1.0f;
    return pairWeight(a, b, MISPAR, DTHETA);
  }
};

}  // namespace mc
