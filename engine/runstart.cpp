#include "engine/runstart.h"

#include <stdexcept>
#include <string>

namespace mc {

void runStartDerive(RunParams& p, RunState& run) {
  setIntegerForms(p);
  run.NNEIGH = integerForm(p.param(kNNEIGH));
  run.MISPAR = p.param(kMISPAR);
  run.DTHETA = 360.0f / static_cast<float>(p.NQ);
  run.NSTART = 1;
}

void requireRunnable(const RunParams& p, const RunState& run) {
  auto fail = [](const std::string& what) {
    throw std::invalid_argument("the run cannot start: " + what);
  };
  auto inRange = [](int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; };
  if (!inRange(p.NX, 1, 100) || !inRange(p.NY, 1, 100) || !inRange(p.NZ, 1, 100))
    fail("box sizes must lie in 1..100");
  if (p.NQ < 1) fail("the number of orientations must be at least 1");
  if (!inRange(run.NNEIGH, 1, 26)) fail("the number of neighbours must lie in 1..26");
  if (p.NITER < 0) fail("the number of iterations must not be negative");
  if (p.NITER > 0 && integerForm(p.param(kNOUTPUT)) < 1)
    fail("the output interval must be at least 1");
  const int32_t bounds[6] = {p.NX, p.NY, p.NZ, p.NX, p.NY, p.NZ};
  for (int n = 1; n <= 6; ++n)
    if (!inRange(p.iplane(n), 1, bounds[n - 1])) fail("a plane position lies outside the box");
}

void randomStructure(int32_t NX, int32_t NY, int32_t NZ, int32_t NQ, Lecuyer& rng,
                     Lattice& IQ) {
  const float q = static_cast<float>(NQ);
  for (int32_t i = 1; i <= NX; ++i)
    for (int32_t j = 1; j <= NY; ++j)
      for (int32_t k = 1; k <= NZ; ++k) IQ(i, j, k) = integerForm(q * rng.uniform() + 1.0f);
}

void runStartCounters(const RunParams& p, RunState& run) {
  run.NSITES = p.NY * p.NX * p.NZ;
  run.NSUCC = 0;
  run.NOUT = 0;
  run.EBOND = p.param(kGAMMA) / (p.param(kATOMSPA) * p.param(kZCOORD));
  run.BETAJ = run.EBOND / (p.param(kTEMPK) * BOLTZ);
}

void runStartInitialise(const RunParams& p, RunState& run, SeedPair seed, Lecuyer& rng,
                        Lattice& IQ) {
  runStartCounters(p, run);
  rng.seed(seed);
  randomStructure(p.NX, p.NY, p.NZ, p.NQ, rng, IQ);
}

}  // namespace mc
