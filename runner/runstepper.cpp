#include "runner/runstepper.h"

#include "model/checkrunparams.h"
#include "engine/runstart.h"
#include "runner/makeengine.h"
#include "model/memorymodel.h"
#include "statistics/sizeanalysistables.h"

namespace mc {

void prepareRun(Program& prog) {
  RunParams& params = prog.params;
  requireRunnable(params, prog.config.parallel() ? kMaxParallelSide : kMaxExactSide);
  runStartDerive(params, prog.run);
}

void sizeRunTables(Program& prog) {
  const RunParams& params = prog.params;
  // Only a run with output steps analyses sections; without them the tables stay at
  // the classic size (a larger set from an earlier run goes).
  sizeAnalysisTables(prog.analysis,
                     hasOutputSteps(params) ? analysisSectionExtent(params.NX, params.NY, params.NZ,
                                                                    prog.boxSizedTables)
                                            : SectionExtent{});
}

Engine& makeRunEngine(Program& prog) {
  prog.engine.reset();  // the last run's lattice goes before the next one is made
  prog.engine = makeEngine(prog);
  return *prog.engine;
}

void startNewRun(Program& prog) { prog.engine->start(prog.params, prog.run, prog.seeder.next(0)); }

void stepRun(Program& prog) {
  prog.engine->step(prog.run, prog.seeder.next(static_cast<uint32_t>(prog.run.MCSTEP)));
}

}  // namespace mc
