// The analysis of one section once it is in memory: grain numbering, the grid index
// files, the window line and PNTSINGRN, NUMSIDES, RBYRBAR and LENSIDES. TOPOLOGY reads
// the section from its plane file first; a run on a large box takes it straight from
// the lattice (the same orientations the plane file holds).
#pragma once

#include <cstdint>

#include "model/runparams.h"
#include "platform/files.h"
#include "platform/textwindow.h"
#include "topology/topology.h"

namespace mc {

// t.IQSEC and t.size hold the section; sets NGRAIN.
void analyseSection(int32_t MCSTEP, int32_t& NGRAIN, float DAVG, const RunParams& params,
                    Files& files, TextWindow& window, TopologyTables& t);

}  // namespace mc
