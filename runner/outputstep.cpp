#include "runner/outputstep.h"

#include "engine/snapshots.h"
#include "runner/planesection.h"
#include "statistics/averages.h"
#include "topology/analysesection.h"

namespace mc {

void writeOutputStep(Program& prog, bool fromEngine) {
  const RunParams& params = prog.params;
  RunState& run = prog.run;
  AnalysisIO io{prog.params, prog.files, prog.window};
  if (!fromEngine) {
    writeSnapshots(params, prog.IQ, run.NOUT, prog.files);
    AVERAGES(run.MCSTEP, run.NSTART, prog.DAVG, io, prog.analysis);
    return;
  }
  const LatticeView view = prog.parallel.view();
  writeSnapshots(params, view, run.NOUT, prog.files);
  // The sections come straight from the lattice, as the plane files just written
  // hold them.
  averagesWith(run.MCSTEP, run.NSTART, io, prog.analysis, [&](int32_t KPLANE, int32_t& NGRAIN) {
    TopologyTables& t = prog.analysis.topology;
    t.size = sectionOfPlane(params, view, KPLANE, t.IQSEC);
    analyseSection(run.MCSTEP, NGRAIN, prog.DAVG, params, prog.files, prog.window, t);
  });
}

}  // namespace mc
