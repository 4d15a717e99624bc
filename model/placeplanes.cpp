/*
 * Works from the integer forms of PARAM, taken here afresh, so it does not need setIntegerForms to
 * have run first.
 */
#include "model/placeplanes.h"

#include <algorithm>
#include <cstdint>

namespace mc {

void placePlanesInThirds(RunParams& p) {
  const int32_t side[3] = {integerForm(p.param(kNX)), integerForm(p.param(kNY)), integerForm(p.param(kNZ))};
  for (int axis = 0; axis < 3; ++axis) {
    p.iplane(axis + 1) = std::max<int32_t>(1, side[axis] / 3);
    p.iplane(axis + 4) = std::max<int32_t>(1, side[axis] * 2 / 3);
  }
}

}  // namespace mc
