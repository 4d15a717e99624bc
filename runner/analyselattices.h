// Lattices analysed without simulating them: each file, in order, is restored into the
// run's engine and gets what an output step of a run writes for its lattice (the mean
// grain size, the snapshots, the six sections with their statistics, and whatever the
// observers write at an output step), numbered by the step the file names (0 when it
// names none). The record's box is that of the files; every file must have it.
#pragma once

#include <vector>

#include "input/latticefile.h"
#include "runner/program.h"

namespace mc {

// Throws IoError for a file that cannot be read or is no lattice, std::invalid_argument
// for one that does not fit the record's box and NQ.
void analyseLattices(Program& prog, const std::vector<LatticeSource>& files);

}  // namespace mc
