// MC/orientations.csv of a run with crystal orientations, written at run start (a
// continued run writes the same table again); a run on the circle writes none.
#pragma once

#include "runner/program.h"

namespace mc {

inline constexpr const char* kOrientationsFile = "c:\\MC\\orientations.csv";

// Throws IoError when the file cannot be written.
void writeOrientationsFile(const Program& prog);

}  // namespace mc
