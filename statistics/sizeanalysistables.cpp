#include "statistics/sizeanalysistables.h"

#include <algorithm>

#include "topology/sizetopologytables.h"

namespace mc {

int32_t analysisSectionSide(int32_t NX, int32_t NY, int32_t NZ, bool runSized) {
  if (!runSized) return sectionTablesSide(NX, NY, NZ);
  return std::max({NX, NY, NZ});
}

void sizeAnalysisTables(AnalysisTables& t, int32_t side) {
  sizeTopologyTables(t.topology, side);
  t.sides.NSIDE.resize(side);
  t.DRATIO.resize(side);
  t.gridCopy.IQSEC.resize(side);
  t.gridCopy.INDX.resize(side);
}

}  // namespace mc
