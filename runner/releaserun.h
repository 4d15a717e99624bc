// What a finished run held for its steps and output steps, given back: the engine with
// its lattice, and the section tables sized for the run's box (back to the classic
// 101 x 101 ones). The results, the record and IQ stay; the next run makes its own.
#pragma once

#include "runner/program.h"

namespace mc {

// Call only once the run has returned and nothing reads its lattice any more.
void releaseRun(Program& prog);

}  // namespace mc
