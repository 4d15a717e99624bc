// The files of an output step: the nine snapshot files, then the six sections analysed
// and the statistics appended (AVERAGES). A box beyond the classic lattice is written
// and analysed straight from the engine's lattice, with tables sized at run start.
#pragma once

#include "runner/program.h"

namespace mc {

// `fromEngine`: the snapshots and the sections are read through the parallel engine's
// view (their bytes are those of the classic path for the same lattice); otherwise
// from IQ, the sections back from their plane files. run.NOUT counts this output step.
void writeOutputStep(Program& prog, bool fromEngine);

}  // namespace mc
