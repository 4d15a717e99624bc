/*
 * Adds each offset to the site's indices one axis at a time; entry n of the three tables together
 * names one neighbour, and entry 0 is left untouched.
 */
#include "engine/neighbours.h"

#include "engine/runstate.h"

namespace mc {

void neighbourList(int32_t i, int32_t j, int32_t k, int32_t NX, int32_t NY, int32_t NZ,
                   Boundary b, NeighbourTable& NBI, NeighbourTable& NBJ,
                   NeighbourTable& NBK) {
  for (int n = 1; n <= 26; ++n) {
    const NeighbourOffset o = kNeighbourOffsets[n];
    NBI[n] = neighbourCoord(b, i, o.di, NX);
    NBJ[n] = neighbourCoord(b, j, o.dj, NY);
    NBK[n] = neighbourCoord(b, k, o.dk, NZ);
  }
}

}  // namespace mc
