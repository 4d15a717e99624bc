/*
 * Turns choices known only at run time into one compiled attempt loop: the step picks vector or
 * plain code, then the cell width, then the site rule, and runs the loop made for that
 * combination. prepareStep has to come first, since it shapes the lattice that loadStep fills;
 * recountEnergy then sets the total to which the steps add their changes.
 */
#include "engine/mcstep.h"

#include "engine/boundaryenergy.h"
#include "engine/drawbuffer.h"
#include "engine/exactattempts.h"
#include "engine/siterules.h"
#include "engine/thresholds.h"

namespace mc {

namespace {

// The loop of one rule type, made once for the processor's wider instructions and once
// plainly.
template <class Cell, bool kVector, class Rule>
MC_STEP_CLONES int64_t attemptsOf(RunState& run, DrawBuffer& draws, StepTables& t, Rule rule) {
  return exactAttempts<Cell, kVector>(run, draws, t, rule);
}

template <class Cell, bool kVector>
int64_t stepIn(RunState& run, DrawBuffer& draws, StepTables& t) {
  // The rule is handed a pointer to this memo, so it has to stay in scope until the loop returns.
  // Cleared here, it carries nothing from one step to the next.
  RememberedThresholds::Memo memo;
  RememberedThresholds::clear(memo);
  return selectSiteRule<Cell, kVector>(t.rules, t.geometry, RememberedThresholds{&memo, &t.rules.run},
                                       [&](const auto& rule) { return attemptsOf<Cell, kVector>(run, draws, t, rule); });
}

template <bool kVector>
int64_t stepOn(RunState& run, DrawBuffer& draws, StepTables& t) {
  switch (t.lattice.width) {
    case CellWidth::k8: return stepIn<uint8_t, kVector>(run, draws, t);
    case CellWidth::k16: return stepIn<uint16_t, kVector>(run, draws, t);
    case CellWidth::k32: return stepIn<uint32_t, kVector>(run, draws, t);
  }
  return 0;
}

}  // namespace

void prepareStep(const RunParams& p, RunState& run, StepTables& t, Boundary boundary) {
  fillThresholds(run);
  t.NQ = p.NQ;
  shapeStepLattice(t.lattice, p.NX, p.NY, p.NZ, boundary);
  const StepLattice& L = t.lattice;
  // Reads the strides sj and sk, so it has to follow shapeStepLattice; 1 is the stride in X.
  t.geometry = siteGeometry(1, L.sj, L.sk, run.NNEIGH);
  prepareSiteRule(p.NQ, run, t.rules, t.bondWeights);
}

void loadStep(const Lattice& IQ, StepTables& t) {
  // Passed on before the load, which is given the lattice but not t.
  t.lattice.portable = t.portable;
  loadStepLattice(IQ, t.NQ, t.lattice);
}

void recountEnergy(StepTables& t) {
  t.energy = boundaryEnergy(boxOf(t.lattice), t.lattice.boundary, t.bondWeights);
}

void storeStep(const StepTables& t, Lattice& IQ) { storeStepLattice(t.lattice, IQ); }

void monteCarloStepOnCopy(RunState& run, Lecuyer& rng, StepTables& t) {
  withStepDraws(run, rng, t, [&](DrawBuffer& draws) {
    // Where MC_HAVE_SSE2 is 0 both branches name the same plain instantiation.
    return t.portable ? stepOn<false>(run, draws, t) : stepOn<MC_HAVE_SSE2 != 0>(run, draws, t);
  });
}

// The energy is not recounted after the load: t.energy only gains this step's changes, so it is
// IQ's total only if it was so before the call.
void monteCarloStep(RunState& run, Lecuyer& rng, Lattice& IQ, StepTables& t) {
  loadStep(IQ, t);
  monteCarloStepOnCopy(run, rng, t);
  storeStep(t, IQ);
}

}  // namespace mc
