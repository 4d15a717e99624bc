#include "topology/topology.h"

#include <filesystem>

#include "model/fileslots.h"
#include "model/units.h"
#include "platform/freeform.h"
#include "topology/analysesection.h"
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
  // Both index files are connected before the section is read, as they always were.
  files.connect(unit::kGridIndex, params.fname(slot::kGridIndex));
  files.connect(unit::kIndexOut, kIndexOutFile);
  t.size = readPlaneFile(plane, t.IQSEC);
  analyseSection(MCSTEP, NGRAIN, DAVG, params, files, window, t);

  planeUnit.close();
}

}  // namespace mc
