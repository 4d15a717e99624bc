/*
 * Scans the section once for its largest label; the result is never below 0.
 */
#include "topology/grindexmax.h"

namespace mc {

void GRINDEXMAX(int32_t& NGRAIN, const Section& INDX, SectionSize size) {
  NGRAIN = 0;
  for (int32_t P = 1; P <= size.NX; ++P)
    for (int32_t Q = 1; Q <= size.NY; ++Q)
      if (INDX(P, Q) > NGRAIN) NGRAIN = INDX(P, Q);
}

}  // namespace mc
