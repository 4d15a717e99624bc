// Energy of a site carrying orientation q: the pair weights against the orientations of
// its neighbour-list entries 1..NNEIGH, summed in list order (32-bit reals).
#pragma once

#include <array>
#include <cstdint>

#include "engine/lattice.h"
#include "engine/runstate.h"

namespace mc {

float siteEnergy(const Lattice& IQ, int32_t q, int32_t NNEIGH, float MISPAR, float DTHETA,
                 const NeighbourTable& NBI, const NeighbourTable& NBJ,
                 const NeighbourTable& NBK);

}  // namespace mc
