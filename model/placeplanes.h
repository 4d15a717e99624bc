// The six section planes placed on the box of the record: planes 1-3 at a third and
// planes 4-6 at two thirds of NX, NY and NZ (33 and 66 on 100 sites), never below 1.
#pragma once

#include "model/runparams.h"

namespace mc {

void placePlanesInThirds(RunParams& p);

}  // namespace mc
