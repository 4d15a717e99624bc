// The working tables of the section analysis: one section's grids, the compaction
// scratch, the tables of PNTSINGRN, NUMSIDES, RBYRBAR and LENSIDES, and the results the
// readers of the section's files take back. One set serves every section of a run; its
// sizes are set once (sizeTopologyTables) and each section overwrites what it uses.
#pragma once

#include <cstdint>
#include <vector>

#include "topology/lensides.h"
#include "topology/numsides.h"
#include "topology/pntsingrn.h"
#include "topology/rbyrbar.h"
#include "topology/section.h"

namespace mc {

struct TopologyTables {
  Section IQSEC;
  Section INDX;
  // Compaction may look one entry beyond twice the points of a full section.
  GrainTable<int32_t, 2> USED;
  GrainTable<int32_t, 2> RENAME;  // compaction scratch: old label -> new
  int32_t LABEL = 0;
  int32_t LOLD = 0;
  int32_t NCORN = 0;
  SectionSize size;  // extents of the section last read, from its plane file's zone line
  PntsingrnTables pnts;
  NumsidesTables sides;
  RbyrbarTables rbyr;
  LensidesTables lens;
  // The section's results as the readers of its files take them back: NGRAIN, the
  // perimeter per unit area of perim.dat and the D/Davg ratios of rbyr.dat (by grain
  // number G at [G - 1]), each as its printed form reads back.
  int32_t NGRAIN = 0;
  float PERIMETER = 0.0f;
  GrainTable<float, 0, 1> RATIO;
  // A grain's diameter follows from its two extents alone, so grains of the same
  // extent sum share their ratio: RATIO_OF_SUM(MAXP + MAXQ) holds it for the section
  // in hand, NaN where not yet known (extents are at most a side each, so the sum
  // stays below its size of 2 * side + 1, set with the tables).
  std::vector<float> RATIO_OF_SUM = std::vector<float>(2 * kSectionSide + 1);
};

}  // namespace mc
