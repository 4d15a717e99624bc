// The mean grain size of GRNSIZ on a box shared by processes, without gathering it:
// each process counts the intercepts of the pieces of the measured lines that cross
// its sub-box (its first and last site and the changes between); process 0 joins the
// pieces of every line (one intercept per piece, less one at every join where the two
// end sites agree) and takes the mean from the counts, so DAVG is the one-process
// value bit for bit.
#pragma once

#include <cstdint>

#include "engine/grnsiz.h"
#include "model/runparams.h"
#include "mpi/mpiengine.h"

namespace mc {

// Collective: DAVG on process 0 (with the trace records of steps 40 and 200 going to
// `trace` there, when given), 0 on the others.
float distributedMeanGrainSize(const MpiEngine& engine, const RunParams& p, int32_t MCSTEP, TraceSink* trace);

}  // namespace mc
