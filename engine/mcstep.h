// The Monte Carlo step: NSITES reorientation attempts by the Metropolis rule, each
// accepted change written at once. The step works on a padded byte copy of the lattice
// whose ghost layers hold the clamped neighbour values, so every site reads its 26
// neighbours at fixed offsets; IQ is loaded into it before the attempts and written
// back after them, and stays the lattice every other routine reads.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "model/runparams.h"
#include "engine/lattice.h"
#include "engine/runstate.h"
#include "platform/random.h"

namespace mc {

struct StepTables {
  int32_t NX = 0, NY = 0, NZ = 0, NQ = 0;
  // Byte lattice, index si i + sj j + k for i = 0..NX+1 and so on (k fastest); the
  // layers 0 and NX+1 (and likewise in Y and Z) hold copies of the nearest box site.
  std::vector<uint8_t> cells;
  int32_t si = 0, sj = 0;
  std::array<int32_t, 27> off{};     // offset of neighbour-list entry n
  std::array<int32_t, 9> rowOff{};   // offset of row (di, dj) relative to the site
  uint64_t allowed = 0;              // bit 4 row + (dk + 1) of entries 1..NNEIGH
  bool bytes = false;                // orientations fit a byte: the fast path
  bool weighted = false;             // misorientation weighting in force
  bool bandFrac = false;             // fractional weights exactly at folded distance 1..T
  uint8_t fracLimit = 0;             // T
  std::array<float, 256> W{};        // pair weight by |a - b| (0 at 0)
  std::array<float, 511> Wsigned{};  // the same by a - b + 255
};

// Once per run, after run start: PTAB and the step tables.
void prepareStep(const RunParams& p, RunState& run, StepTables& t);

// One Monte Carlo step of run.NSITES attempts; adds the accepted ones to run.NSUCC.
void monteCarloStep(RunState& run, Lecuyer& rng, Lattice& IQ, StepTables& t);

}  // namespace mc
