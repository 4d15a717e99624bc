// Energy of a site carrying orientation q: the pair weights against the orientations of
// its neighbour-list entries 1..NNEIGH, summed in list order (32-bit reals).
#pragma once

#include <array>
#include <cstdint>

#include "engine/lattice.h"

namespace mc {

float siteEnergy(const Lattice& IQ, int32_t q, int32_t NNEIGH, float MISPAR, float DTHETA,
                 const std::array<int32_t, 27>& NBI, const std::array<int32_t, 27>& NBJ,
                 const std::array<int32_t, 27>& NBK);

}  // namespace mc
