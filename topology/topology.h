// TOPOLOGY: reads one plane snapshot back as a section, numbers its grains, appends it
// to the grid index file (and the printable index table at the last step), and runs
// the section analyses PNTSINGRN, NUMSIDES, RBYRBAR and LENSIDES on it.
#pragma once

#include <cstdint>

#include "model/runparams.h"
#include "platform/files.h"
#include "platform/textwindow.h"
#include "topology/topologytables.h"

namespace mc {

// Analyses the section of plane file FNAME(KPLANE) with its own extents (the zone line
// of the file), so that X and Y planes of a box that is not a cube are read correctly.
// A missing, short or damaged plane file raises IoError naming it.
void TOPOLOGY(int32_t MCSTEP, int32_t KPLANE, int32_t& NGRAIN, float DAVG, const RunParams& params,
              Files& files, TextWindow& window, TopologyTables& t);

// The section of plane file FNAME(KPLANE) into t.IQSEC and t.size, the file read whole.
// A missing, short or damaged plane file raises IoError naming it.
void readPlaneSection(int32_t KPLANE, const RunParams& params, Files& files, TopologyTables& t);

}  // namespace mc
