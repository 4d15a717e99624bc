// The orientation snapshots of an output step, as Tecplot ASCII point files: the six
// chosen planes (each file rewritten with the latest snapshot and closed) and the
// three box faces (zones accumulating in files that stay open).
#pragma once

#include <cstdint>

#include "model/runparams.h"
#include "engine/lattice.h"
#include "platform/files.h"

namespace mc {

// NOUT is the number of this output step within the run (1 writes the variables line
// of the face files).
void writeSnapshots(const RunParams& p, const Lattice& IQ, int32_t NOUT, Files& files);

}  // namespace mc
