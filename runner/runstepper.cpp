#include "runner/runstepper.h"

#include "model/checkrunparams.h"
#include "engine/runstart.h"
#include "runner/makeengine.h"
#include "statistics/sizeanalysistables.h"

namespace mc {

void prepareRun(Program& prog) {
  RunParams& params = prog.params;
  requireRunnable(params, prog.config.parallel() ? kMaxParallelSide : kMaxExactSide);
  runStartDerive(params, prog.run);
  sizeAnalysisTables(prog.analysis, analysisSectionSide(params.NX, params.NY, params.NZ,
                                                        prog.boxSizedTables));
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
