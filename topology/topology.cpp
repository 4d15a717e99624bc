#include "topology/topology.h"

#include <filesystem>

#include "model/fileslots.h"
#include "model/units.h"
#include "platform/freeform.h"
#include "topology/workfile.h"
#include "topology/indexfiles.h"
#include "topology/labelling.h"
#include "topology/planefile.h"

namespace mc {

void TOPOLOGY(int32_t MCSTEP, int32_t KPLANE, int32_t& NGRAIN, float DAVG, const RunParams& params,
              Files& files, TextWindow& window, TopologyTables& t) {
  // The plane file is read from its beginning at every call; a missing one is
  // reported rather than created empty.
  const std::string& planeName = params.fname(KPLANE);
  {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(files.paths().resolve(planeName), ec))
      throw IoError(planeName, "file not found");
  }
  if (files.connected(unit::kPlaneRead)) files.close(unit::kPlaneRead);
  WorkUnits planeUnit(files, {unit::kPlaneRead});
  Channel& plane = files.connect(unit::kPlaneRead, planeName);
  // Both index files stay connected, so every call appends to them.
  Channel& grid = files.connect(unit::kGridIndex, params.fname(slot::kGridIndex));
  Channel& printable = files.connect(unit::kIndexOut, kIndexOutFile);

  t.size = readPlaneFile(plane, t.IQSEC);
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

  planeUnit.close();
}

}  // namespace mc
