/*
 * Picks the section extent for a box and brings the topology, side, ratio and grid copy tables to
 * it together, so that they agree on how many points a section may have.
 */
#include "statistics/sizeanalysistables.h"

#include <new>
#include <string>

#include "platform/allocationerror.h"

#include "topology/sizetopologytables.h"

namespace mc {

SectionExtent analysisSectionExtent(int32_t NX, int32_t NY, int32_t NZ, bool runSized) {
  if (!runSized) return sectionTablesExtent(NX, NY, NZ);
  return largestSectionExtent(NX, NY, NZ);
}

void sizeAnalysisTables(AnalysisTables& t, SectionExtent e) {
  try {
    if (e.classic) {
      sizeTopologyTables(t.topology, kSectionSide);
      t.sides.NSIDE.sizeFor(kSectionSide, kSectionSide);
      t.DRATIO.sizeFor(kSectionSide, kSectionSide);
      t.gridCopy.IQSEC.sizeFor(kSectionSide, kSectionSide);
      t.gridCopy.INDX.sizeFor(kSectionSide, kSectionSide);
      return;
    }
    // From here on the tables get a capacity in points, not a shape.
    const auto points = static_cast<std::size_t>(e.points);
    fitTopologyTables(t.topology, points, e.sums);
    t.sides.NSIDE.holdPoints(points);
    t.DRATIO.holdPoints(points);
    // The copy a grid zone is written from takes the shape of its section with its data.
    t.gridCopy.IQSEC.hold(points);
    t.gridCopy.INDX.hold(points);
  } catch (const std::bad_alloc&) {
    // Reports the size asked for, which bad_alloc does not carry; tables already resized are not
    // rolled back.
    throw AllocationError("the section tables of " + std::to_string(e.points) + " points",
                          analysisTablesBytes(e));
  }
}

}  // namespace mc
