// What the exact engine's step works on: its padded copy of the lattice, the offsets
// of the neighbour-list entries in it and the tables of the run's site rule, made once
// per run by prepareStep.
#pragma once

#include <array>
#include <cstdint>

#include "engine/bondweights.h"
#include "engine/siterules.h"
#include "engine/steplattice.h"

namespace mc {

struct StepTables {
  int32_t NQ = 0;
  StepLattice lattice;  // the step's copy of IQ
  SiteGeometry geometry;  // the offsets of the entries and the block rows
  SiteRuleTables rules;           // what the run's site rule reads
  BondWeights bondWeights;        // the bonds of the boundary energy
  // The boundary energy of the lattice in units of kEnergyUnit: recountEnergy sets it,
  // every step adds its accepted changes.
  int64_t energy = 0;
  // The plain code in place of the vector code everywhere in the step (the draws, the
  // lattice copy, the masks): the same results; the tests run both.
  bool portable = false;
};

}  // namespace mc
