// The analysis of one section once it is in memory: grain numbering, then PNTSINGRN,
// NUMSIDES, RBYRBAR and LENSIDES on the tables, in that order. What the readers of
// their working files take back from them is left in the tables exactly as a
// free-form read gives it (t.RATIO, t.PERIMETER, t.sides.ISIDES), so that nothing
// needs to be read back. The files the routines rewrite are written only when asked
// for: a section whose working files the next one replaces needs none of them.
#pragma once

#include <cstdint>

#include "model/runparams.h"
#include "platform/files.h"
#include "platform/textwindow.h"
#include "topology/sectionfiles.h"
#include "topology/topologytables.h"

namespace mc {

// t.IQSEC and t.size hold the section (IQSEC given its shape); sets NGRAIN and t.NGRAIN. With `out`, the
// records of the nine files go to its channels (closed by the caller).
void analyseSection(int32_t MCSTEP, int32_t& NGRAIN, float DAVG, const RunParams& params,
                    TopologyTables& t, SectionFiles* out);

// The section's zone of the grid index file (unless `grid` is null: the caller writes
// it), its printable table at the run's last step and its line "MCSTEP NGRAIN" of the
// text window.
void writeSectionIndex(int32_t MCSTEP, int32_t NGRAIN, const RunParams& params,
                       const TopologyTables& t, Channel* grid, Channel& printable,
                       TextWindow& window);

}  // namespace mc
