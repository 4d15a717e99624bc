#include "topology/analysesection.h"

#include "model/fileslots.h"
#include "model/units.h"
#include "topology/indexfiles.h"
#include "topology/labelling.h"

namespace mc {

void analyseSection(int32_t MCSTEP, int32_t& NGRAIN, float DAVG, const RunParams& params,
                    Files& files, TextWindow& window, TopologyTables& t) {
  // Both index files stay connected, so every call appends to them.
  Channel& grid = files.connect(unit::kGridIndex, params.fname(slot::kGridIndex));
  Channel& printable = files.connect(unit::kIndexOut, kIndexOutFile);

  NGRAIN = numberGrains(t.IQSEC, t.size, t.INDX, t.USED, t.RENAME, t.LABEL, t.LOLD);

  writeGridIndex(grid, MCSTEP == 1, t.size, t.IQSEC, t.INDX);
  if (MCSTEP == params.NITER) writePrintableIndex(printable, t.size, t.IQSEC, t.INDX);
  // The index files stay open for the whole program; what a call wrote is on disk.
  grid.flush();
  printable.flush();

  Record rec;
  window.writeLine(rec.clear().integer(MCSTEP).integer(NGRAIN).view());

  PNTSINGRN(t.INDX, NGRAIN, MCSTEP, t.size, t.pnts, files);
  NUMSIDES(NGRAIN, MCSTEP, t.INDX, t.NCORN, t.size, t.sides, files);
  RBYRBAR(t.INDX, NGRAIN, MCSTEP, t.size, params.param(kDX), DAVG, t.rbyr, files);
  LENSIDES(NGRAIN, t.NCORN, params, t.lens, files);
}

}  // namespace mc
