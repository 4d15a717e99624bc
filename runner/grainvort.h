// GRAINVORT: one simulation run from start to end, with its progress report, the mean
// grain size after every step and the snapshots and statistics at every output step.
#pragma once

#include "runner/program.h"

namespace mc {

// USEDEF true loads the built-in table over the record first ("Run Default").
// A file that cannot be opened, read or written raises IoError; the caller reports it.
void GRAINVORT(bool USEDEF, Program& prog);

}  // namespace mc
