// The analysis of one section once it is in memory: grain numbering, then PNTSINGRN,
// NUMSIDES, RBYRBAR and LENSIDES on the tables, in that order. What the readers of
// their working files take back from them is left in the tables exactly as a
// free-form read gives it (t.RATIO, t.PERIMETER, t.sides.ISIDES), so that nothing
// needs to be read back; with `fileTexts` the files the routines rewrite are produced
// as text in t.texts. No file is touched here: TOPOLOGY and AVERAGES write them.
#pragma once

#include <cstdint>

#include "model/runparams.h"
#include "platform/files.h"
#include "platform/textwindow.h"
#include "topology/topology.h"

namespace mc {

// t.IQSEC and t.size hold the section; sets NGRAIN and t.NGRAIN. Without `fileTexts`
// the texts of t.texts stay empty (a section whose working files the next one
// replaces).
void analyseSection(int32_t MCSTEP, int32_t& NGRAIN, float DAVG, const RunParams& params,
                    TopologyTables& t, bool fileTexts);

// The section's zone of the grid index file, its printable table at the run's last
// step and its line "MCSTEP NGRAIN" of the text window.
void writeSectionIndex(int32_t MCSTEP, int32_t NGRAIN, const RunParams& params,
                       const TopologyTables& t, Channel& grid, Channel& printable,
                       TextWindow& window);

}  // namespace mc
