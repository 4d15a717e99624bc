#include "runner/outputstep.h"

#include <exception>
#include <thread>

#include "engine/snapshots.h"
#include "runner/planesection.h"
#include "statistics/averages.h"

namespace mc {

namespace {

// The snapshot records are written on a thread of their own while this one analyses
// the sections, which it takes straight from the lattice, as the plane files hold them;
// the two read the lattice only and write different files. A run held to one thread
// writes the snapshots first, and each grid zone at once, with no thread of its own.
// The plane files are closed once both are done; a fault of the writer is reported
// after the analysis, one of the analysis first.
template <class Sites>
void snapshotsBesideAnalysis(Program& prog, const Sites& IQ) {
  const RunParams& params = prog.params;
  RunState& run = prog.run;
  const bool beside = prog.team.threads() > 1;
  AnalysisIO io{prog.params, prog.files, prog.window, beside};
  const SnapshotChannels channels = connectSnapshots(params, prog.files);
  std::exception_ptr writerFault;
  auto writeSnapshots = [&] {
    try {
      writeSnapshotRecords(params, IQ, run.NOUT, channels);
    } catch (...) {
      writerFault = std::current_exception();
    }
  };
  auto analyseSections = [&] {
    averagesOfSections(run.MCSTEP, run.NSTART, prog.DAVG, io, prog.analysis,
                       [&](int32_t KPLANE, TopologyTables& t) {
                         t.size = sectionOfPlane(params, IQ, KPLANE, t.IQSEC);
                       });
  };
  if (beside) {
    std::jthread writer(writeSnapshots);
    analyseSections();
  } else {
    writeSnapshots();
    analyseSections();
  }
  if (writerFault) std::rethrow_exception(writerFault);
  closeSnapshots(prog.files);
}

}  // namespace

void writeOutputStep(Program& prog, bool fromEngine) {
  if (fromEngine)
    snapshotsBesideAnalysis(prog, prog.engine->view());
  else
    snapshotsBesideAnalysis(prog, prog.IQ);
}

}  // namespace mc
