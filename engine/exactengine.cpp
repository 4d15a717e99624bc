/*
 * Carries one run on the step's own copy of the lattice. Starting and restoring both fill IQ_
 * first, then shape the tables, copy IQ_ in and count the energy, an order in which each call
 * needs the one before. From then on the steps change the copy alone, so measurements read the
 * copy and not IQ_.
 */
#include "engine/exactengine.h"

#include <vector>

#include "engine/grnsiz.h"
#include "engine/runstart.h"

namespace mc {

void ExactEngine::start(const RunParams& p, RunState& run, SeedPair first) {
  runStartInitialise(p, run, first, rng_, IQ_);
  prepareStep(p, run, *t_);
  loadStep(IQ_, *t_);
  recountEnergy(*t_);
}

void ExactEngine::restore(const RunParams& p, RunState& run, const PlaneSource& planes,
                          std::span<const SeedPair> generators) {
  // With no pair given the generator keeps its state; each step reseeds it anyway.
  if (!generators.empty()) rng_.seed(generators.front());
  std::vector<int32_t> plane(static_cast<std::size_t>(p.NX) * static_cast<std::size_t>(p.NY));
  for (int32_t k = 1; k <= p.NZ; ++k) {
    planes(k, plane);
    // The plane is read i fastest: site (i, j) comes from entry (j - 1) NX + i - 1.
    std::size_t n = 0;
    for (int32_t j = 1; j <= p.NY; ++j)
      for (int32_t i = 1; i <= p.NX; ++i) IQ_(i, j, k) = plane[n++];
  }
  prepareStep(p, run, *t_);
  loadStep(IQ_, *t_);
  recountEnergy(*t_);
}

void ExactEngine::step(RunState& run, SeedPair seed) {
  rng_.seed(seed);
  monteCarloStepOnCopy(run, rng_, *t_);
}

void ExactEngine::measureGrainSize(int32_t& MCSTEP, const RunParams& p, float& DAVG, Files& files) const {
  GRNSIZ(MCSTEP, p, boxOf(t_->lattice), DAVG, files);
}

BoxView ExactEngine::view() const { return boxOf(t_->lattice); }

}  // namespace mc
