// The mean grain sizes of the steps a run took before it was continued from a
// checkpoint, read back from its mean grain size file, for views that draw the growth
// of the whole run.
#pragma once

#include <cstdint>
#include <vector>

#include "app/growthfit.h"
#include "platform/files.h"

namespace mc {

// The samples of steps 1..upTo in the mean grain size file `name` (lines "... #  N= D"),
// in file order; lines that do not read as such are passed over, and a missing file
// gives none. The sizes carry the file's 7 digits, not every bit of the run's own.
std::vector<GrowthSample> readGrowthHistory(const PathMapper& paths, const std::string& name,
                                            int32_t upTo);

}  // namespace mc
