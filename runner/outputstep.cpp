#include "runner/outputstep.h"

#include "engine/snapshots.h"
#include "runner/planesection.h"
#include "statistics/averages.h"

namespace mc {

void writeOutputStep(Program& prog, bool fromEngine) {
  const RunParams& params = prog.params;
  RunState& run = prog.run;
  AnalysisIO io{prog.params, prog.files, prog.window};
  // The sections come straight from the lattice, as the plane files just written hold
  // them (a plane file that could not be written has ended the run already).
  if (!fromEngine) {
    writeSnapshots(params, prog.IQ, run.NOUT, prog.files);
    averagesOfSections(run.MCSTEP, run.NSTART, prog.DAVG, io, prog.analysis,
                       [&](int32_t KPLANE, TopologyTables& t) {
                         t.size = sectionOfPlane(params, prog.IQ, KPLANE, t.IQSEC);
                       });
    return;
  }
  const LatticeView view = prog.parallel.view();
  writeSnapshots(params, view, run.NOUT, prog.files);
  averagesOfSections(run.MCSTEP, run.NSTART, prog.DAVG, io, prog.analysis,
                     [&](int32_t KPLANE, TopologyTables& t) {
                       t.size = sectionOfPlane(params, view, KPLANE, t.IQSEC);
                     });
}

}  // namespace mc
