// The mean grain size file a run writes (lines "... #  N= D"), read back: by the views
// that draw the growth of a run continued from a checkpoint (the steps it took before
// the checkpoint) and by the ensemble statistics (every step of a replica). One reading
// of a line serves both: the views pass over a size that does not read, the ensemble
// refuses the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ensemble/exponentfit.h"
#include "platform/files.h"

namespace mc {

// A line "... # <step> ...= <size>": the step, digits after the '#' (blanks before them
// passed over), and the text after the last '=' of the line. Nothing when the line has
// no such step or no '='.
struct MeanSizeLine {
  int32_t MCSTEP = 0;
  std::string_view size;
};
std::optional<MeanSizeLine> meanSizeLine(std::string_view line);

// The samples of steps 1..upTo in the mean grain size file `name`, in file order; lines
// whose size does not begin with a number are passed over, and a missing file gives
// none. The sizes carry the file's 7 digits, not every bit of the run's own.
std::vector<GrowthSample> readGrowthHistory(const PathMapper& paths, const std::string& name,
                                            int32_t upTo);

}  // namespace mc
