// The sector-ordered step read plainly: a 32-bit lattice without ghost cells, the
// neighbour list built for every attempt through the boundary, both energies from the
// pair weight, the threshold from the table; blocks one after the other. The parallel
// engine must give the same lattice and count bit for bit.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/runstate.h"
#include "model/boundary.h"
#include "parallel/blocklayout.h"
#include "platform/random.h"

namespace mc::testing {

struct PlainLattice {
  int32_t NX = 0, NY = 0, NZ = 0;
  std::vector<int32_t> v;
  int32_t& operator()(int32_t i, int32_t j, int32_t k) {
    return v[static_cast<std::size_t>((i - 1) + NX * ((j - 1) + NY * (k - 1)))];
  }
};

// The initial structure the engine draws for `seed`.
void referenceFill(const BlockLayout& L, int32_t NQ, SeedPair seed, PlainLattice& IQ);

// One step; returns the number of accepted attempts. run holds NNEIGH, MISPAR, DTHETA
// and BETAJ.
// `w`: the weight of an unlike pair; none: the circle's, from MISPAR and DTHETA. With
// `particles` a site or candidate of orientation 0 is rejected.
int64_t referenceSectorStep(const BlockLayout& L, Boundary b, const RunState& run,
                            SeedPair seed, PlainLattice& IQ, int rounds,
                            const std::function<float(int32_t, int32_t)>& w = {}, bool particles = false);

}  // namespace mc::testing
