// The neighbour list of a lattice site: the 26 entries of the offset table, each index
// brought into the box by the lattice's boundary (clamped in a classic run, so that a
// site on a face finds face sites, or itself, in place of the missing outside ones).
#pragma once

#include <array>
#include <cstdint>

#include "engine/runstate.h"
#include "model/boundary.h"

namespace mc {

void neighbourList(int32_t i, int32_t j, int32_t k, int32_t NX, int32_t NY, int32_t NZ,
                   Boundary b, NeighbourTable& NBI, NeighbourTable& NBJ,
                   NeighbourTable& NBK);

}  // namespace mc
