/*
 * Sums over the tables already filled for the site; a neighbour of orientation q adds nothing, so
 * uniform surroundings give energy 0.
 */
#include "engine/siteenergy.h"

#include "engine/pairweight.h"

namespace mc {

float siteEnergy(const Lattice& IQ, int32_t q, int32_t NNEIGH, float MISPAR, float DTHETA,
                 const NeighbourTable& NBI, const NeighbourTable& NBJ,
                 const NeighbourTable& NBK) {
  float e = 0.0f;
  for (int n = 1; n <= NNEIGH; ++n) {
    const int32_t qn = IQ(NBI[n], NBJ[n], NBK[n]);
    if (qn != q) e += pairWeight(q, qn, MISPAR, DTHETA);
  }
  return e;
}

}  // namespace mc
