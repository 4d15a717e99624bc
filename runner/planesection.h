// The section of a plane file taken straight from the lattice: the orientations
// writeSnapshots puts into plane file FNAME(KPLANE), as readPlaneFile reads them back
// (P the outer record loop, Q the inner one), without the round trip through the file.
#pragma once

#include <cstdint>

#include "engine/latticeview.h"
#include "model/runparams.h"
#include "topology/section.h"

namespace mc {

// KPLANE is a plane file's slot (10..15); IQSEC must be sized for the box.
SectionSize sectionOfPlane(const RunParams& p, const LatticeView& IQ, int32_t KPLANE,
                           Section& IQSEC);

}  // namespace mc
