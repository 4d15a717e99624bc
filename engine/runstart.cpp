/*
 * Prepares a run in two stages: derived parameters first, then counters, seeding and the random
 * lattice. The integer forms must be set before NQ divides the circle or NX, NY and NZ bound the
 * loops.
 */
#include "engine/runstart.h"

#include <cstdint>

#include "model/derived.h"

namespace mc {

void runStartDerive(RunParams& p, RunState& run) {
  setIntegerForms(p);
  run.NNEIGH = integerForm(p.param(kNNEIGH));
  run.MISPAR = p.param(kMISPAR);
  run.DTHETA = 360.0f / static_cast<float>(p.NQ);
  run.NSTART = 1;
}

void randomStructure(int32_t NX, int32_t NY, int32_t NZ, int32_t NQ, Lecuyer& rng,
                     Lattice& IQ) {
  const float q = static_cast<float>(NQ);
  // The loop order fixes which draw reaches which site, so changing it changes the structure a
  // seed gives.
  for (int32_t i = 1; i <= NX; ++i)
    for (int32_t j = 1; j <= NY; ++j)
      for (int32_t k = 1; k <= NZ; ++k) IQ(i, j, k) = integerForm(q * rng.uniform() + 1.0f);
}

void runStartCounters(const RunParams& p, RunState& run) {
  const int64_t sites = int64_t{p.NY} * p.NX * p.NZ;
  // The product is formed in 64 bits; 2000 x 2000 x 2000 sites are stored as 2147483647.
  run.NSITES = sites > INT32_MAX ? INT32_MAX : static_cast<int32_t>(sites);
  run.NSUCC = 0;
  run.NOUT = 0;
  run.EBOND = bondEnergy(p);
  run.BETAJ = reducedBondEnergy(run.EBOND, p);
}

void runStartInitialise(const RunParams& p, RunState& run, SeedPair seed, Lecuyer& rng,
                        Lattice& IQ) {
  runStartCounters(p, run);
  rng.seed(seed);
  randomStructure(p.NX, p.NY, p.NZ, p.NQ, rng, IQ);
}

}  // namespace mc
