#include "engine/neighbours.h"

#include <algorithm>

#include "engine/runstate.h"

namespace mc {

void neighbourList(int32_t i, int32_t j, int32_t k, int32_t NX, int32_t NY, int32_t NZ,
                   std::array<int32_t, 27>& NBI, std::array<int32_t, 27>& NBJ,
                   std::array<int32_t, 27>& NBK) {
  for (int n = 1; n <= 26; ++n) {
    const NeighbourOffset o = kNeighbourOffsets[n];
    NBI[n] = std::clamp(i + o.di, 1, std::max(NX, 1));
    NBJ[n] = std::clamp(j + o.dj, 1, std::max(NY, 1));
    NBK[n] = std::clamp(k + o.dk, 1, std::max(NZ, 1));
  }
}

}  // namespace mc
