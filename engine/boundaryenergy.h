// The total boundary energy of a box counted outright: every pair of 26-neighbour sites
// once, weighed by BondWeights, in the engines' fixed point. A clamped box has no bonds
// across its faces; a periodic one has them to the opposite face (in a periodic box of
// side 1 or 2 a pair of sites joined by several offsets counts once per offset, as a
// site's 26 neighbours meet it). The engines keep the same sum step by step; this
// count is what they start from and what the tests hold them to.
#pragma once

#include <cstdint>

#include "engine/bondweights.h"
#include "engine/boxview.h"
#include "model/boundary.h"
#include "platform/threadteam.h"

namespace mc {

// The planes shared out over `team` when one is given; the sum is the same either way.
int64_t boundaryEnergy(const BoxView& box, Boundary b, const BondWeights& w, ThreadTeam* team = nullptr);

}  // namespace mc
