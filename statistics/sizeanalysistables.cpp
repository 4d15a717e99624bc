#include "statistics/sizeanalysistables.h"

#include <algorithm>
#include <new>
#include <string>

#include "platform/allocationerror.h"

#include "topology/sizetopologytables.h"

namespace mc {

SectionExtent analysisSectionExtent(int32_t NX, int32_t NY, int32_t NZ, bool runSized) {
  if (!runSized) return sectionTablesExtent(NX, NY, NZ);
  return {std::max(NX, NY), std::max(NY, NZ)};
}

void sizeAnalysisTables(AnalysisTables& t, SectionExtent e) {
  try {
    sizeTopologyTables(t.topology, e.P, e.Q);
    t.sides.NSIDE.sizeFor(e.P, e.Q);
    t.DRATIO.sizeFor(e.P, e.Q);
    t.gridCopy.IQSEC.sizeFor(e.P, e.Q);
    t.gridCopy.INDX.sizeFor(e.P, e.Q);
  } catch (const std::bad_alloc&) {
    throw AllocationError("the section tables of " + std::to_string(e.P) + " x " + std::to_string(e.Q) +
                              " points",
                          analysisTablesBytes(e.P, e.Q));
  }
}

}  // namespace mc
