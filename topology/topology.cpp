#include "topology/topology.h"

#include <filesystem>

#include "model/fileslots.h"
#include "model/units.h"
#include "topology/analysesection.h"
#include "topology/indexfiles.h"
#include "topology/planefile.h"
#include "topology/sectionfiles.h"
#include "topology/workfile.h"

namespace mc {

void readPlaneSection(int32_t KPLANE, const RunParams& params, Files& files, TopologyTables& t) {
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
  t.size = readPlaneFile(files.connect(unit::kPlaneRead, planeName), t.IQSEC);
  planeUnit.close();
}

void TOPOLOGY(int32_t MCSTEP, int32_t KPLANE, int32_t& NGRAIN, float DAVG, const RunParams& params,
              Files& files, TextWindow& window, TopologyTables& t) {
  readPlaneSection(KPLANE, params, files, t);
  Channel& grid = files.connect(unit::kGridIndex, params.fname(slot::kGridIndex));
  Channel& printable = files.connect(unit::kIndexOut, kIndexOutFile);
  SectionFiles out(files);
  analyseSection(MCSTEP, NGRAIN, DAVG, params, t, &out);
  out.close();
  writeSectionIndex(MCSTEP, NGRAIN, params, t, &grid, printable, window);
  // The index files stay open for the whole program; what a call wrote is on disk.
  grid.flush();
  printable.flush();
}

}  // namespace mc
