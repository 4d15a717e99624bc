#include "topology/analysesection.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <stdexcept>
#include <string>

#include "model/units.h"
#include "platform/freeform.h"
#include "topology/indexfiles.h"
#include "topology/labelling.h"
#include "topology/sectionfiles.h"
#include "topology/sizetopologytables.h"

namespace mc {

void analyseSection(int32_t /*MCSTEP*/, int32_t& NGRAIN, float DAVG, const RunParams& params,
                    TopologyTables& t, SectionFiles* out) {
  // The grids take the section's shape, as IQSEC did when the section was put in.
  if (!shapeSectionTables(t))
    throw std::out_of_range("a section of " + std::to_string(t.size.NX) + " x " +
                            std::to_string(t.size.NY) + " points does not fit the section tables");
  NGRAIN = numberGrains(t.IQSEC, t.size, t.INDX, t.USED, t.RENAME, t.LABEL, t.LOLD);
  t.NGRAIN = NGRAIN;
  Record rec;

  // PNTSINGRN: boundary points and outlines.
  PntsingrnTables& pn = t.pnts;
  findBoundaryPoints(t.INDX, NGRAIN, t.size, pn);
  traceOutlines(t.INDX, NGRAIN, t.size, pn);
  if (out) writeOutlineRecords(NGRAIN, pn, out->boundgrns, out->grnnum, out->nogrns);

  // NUMSIDES on the outlines just traced, LENSIDES on its corners as they come.
  NumsidesTables& ns = t.sides;
  loadOutlines(NGRAIN, std::span<const int32_t>(pn.NPTS.data() + 1, NGRAIN),
               std::span<const int32_t>(pn.OP.data(), pn.NOREC),
               std::span<const int32_t>(pn.OQ.data(), pn.NOREC), t.size, ns);
  startPerimeters(t.lens);
  t.NCORN = 0;
  numsidesPasses(
      NGRAIN, t.INDX, t.size, ns,
      [&](int32_t L, int32_t P, int32_t Q) {
        if (out) out->corners.write(rec.clear().integer(L).integer(P).integer(Q));
        addCorner(L, P, Q, t.lens);
        ++t.NCORN;
      },
      [&](int32_t L, int32_t sides) {
        if (out) out->side.write(rec.clear().integer(L).integer(sides));
      },
      [] {},
      [&](int32_t L, float mean) {
        if (out)
          out->aveneig.write(rec.clear().integer(L).integer(ns.ISIDES[L - 1]).real(mean));
      });

  // RBYRBAR: the numbers of sides as side.dat gives them back (whole numbers, exact
  // in a real), the diameters and their ratios to DAVG as rbyr.dat gives them back.
  const float DX = params.param(kDX);
  RbyrbarTables& rb = t.rbyr;
  for (int32_t G = 1; G <= NGRAIN; ++G) rb.SNUM[G - 1] = static_cast<float>(ns.ISIDES[G - 1]);
  grainDiameters(t.INDX, NGRAIN, t.size, DX, rb);
  if (out) writeDiameterRecords(NGRAIN, DAVG, rb, out->rbyr, out->avgedg);
  // Reading a ratio back costs a decimal conversion each way: one per extent sum.
  std::fill(t.RATIO_OF_SUM.begin(), t.RATIO_OF_SUM.end(), std::numeric_limits<float>::quiet_NaN());
  for (int32_t G = 1; G <= NGRAIN; ++G) {
    float& ratio = t.RATIO_OF_SUM.at(static_cast<std::size_t>(rb.MAXP[G - 1] + rb.MAXQ[G - 1]));
    if (std::isnan(ratio)) ratio = readBackReal(rb.DGRAIN[G - 1] / DAVG);
    t.RATIO[G - 1] = ratio;
  }

  // LENSIDES: the perimeter per unit area.
  const float value = perimeterPerUnitArea(NGRAIN, params.NX, params.NY, params.NZ, DX, t.lens);
  if (out) out->perim.write(rec.clear().real(value));
  t.PERIMETER = readBackReal(value);
}

void writeSectionIndex(int32_t MCSTEP, int32_t NGRAIN, const RunParams& params,
                       const TopologyTables& t, Channel* grid, Channel& printable,
                       TextWindow& window) {
  if (grid) writeGridIndex(*grid, MCSTEP == 1, t.size, t.IQSEC, t.INDX);
  if (MCSTEP == params.NITER) writePrintableIndex(printable, t.size, t.IQSEC, t.INDX);
  Record rec;
  window.writeLine(rec.clear().integer(MCSTEP).integer(NGRAIN).view());
}

}  // namespace mc
