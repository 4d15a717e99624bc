// The Monte Carlo step: NSITES reorientation attempts by the Metropolis rule, each
// accepted change written at once. Every path below must leave IQ, NSUCC and the
// generator's state identical to the reference step in the tests; the comparison is
// StepAgainstReference and its companions in tests/engine/test_mcstep.cpp.
//
// The step works on its own padded copy of the lattice (engine/steplattice.h); its loop
// (engine/exactattempts.h) runs the site rule that selectSiteRule (engine/siterules.h)
// picks by the cells' width (from NQ) and the weighting:
//
//   cells            MISPAR          pair weights other than 1        rule
//   8, 16, 32 bit    below 0.0001    none (plain Potts model)         PottsRule (like bits)
//   8, 16 bit        0.0001 or more  only at folded distance 1        BandRule, one fraction
//   8, 16 bit        0.0001 or more  at folded distances 1..T, T <= 8 BandRule, T fractions
//   8, 16 bit        0.0001 or more  any other pattern (or T > 8)     SummedEnergiesRule, table
//   32 bit           0.0001 or more  any                              SummedEnergiesRule, computed
//
// NNEIGH only selects the entries counted (1..26, in list order); NQ <= 255 gives 8-bit
// cells, NQ <= 65535 16-bit cells, larger NQ (or a value outside 1..NQ) 32-bit cells.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/lattice.h"
#include "engine/runstate.h"
#include "engine/steptables.h"
#include "model/boundary.h"
#include "model/runparams.h"
#include "platform/random.h"

namespace mc {


// Once per run, after run start: PTAB and the step tables, for a lattice with the
// given boundary (clamped in every classic run).
void prepareStep(const RunParams& p, RunState& run, StepTables& t,
                 Boundary boundary = Boundary::kClamped);

// Copies IQ into the step's lattice; between loadStep and storeStep the step's copy is
// the lattice, and IQ is left as it was.
void loadStep(const Lattice& IQ, StepTables& t);
void storeStep(const StepTables& t, Lattice& IQ);

// Sets t.energy to the boundary energy of the step's lattice, counted outright; every
// step then keeps it.
void recountEnergy(StepTables& t);

// One Monte Carlo step on the step's copy of the lattice; adds the accepted attempts
// to run.NSUCC and their energy changes to t.energy.
void monteCarloStepOnCopy(RunState& run, Lecuyer& rng, StepTables& t);

// One Monte Carlo step on IQ itself: load, step, store.
void monteCarloStep(RunState& run, Lecuyer& rng, Lattice& IQ, StepTables& t);

}  // namespace mc
