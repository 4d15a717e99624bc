#include "mpi/followrun.h"

#include <exception>
#include <optional>

#include "mpi/distributedmeangrainsize.h"
#include "mpi/mpiengine.h"
#include "mpi/runcommand.h"

namespace mc {

int followRun(MPI_Comm world, RankWatch& watch) {
  std::optional<MpiEngine> engine;
  RunParams p;
  RunState run;
  for (;;) {
    RunCommand c;
    broadcastCommand(c, world);
    // The engine's faults are thrown alike on every process (a fault of one process
    // is agreed on as a RankFault); process 0 reports them and ends the run, which it
    // says here with kRelease and kEnd.
    try {
      switch (c.kind) {
        case RunCommandKind::kStart:
        case RunCommandKind::kRestore:
          engine.reset();
          p = paramsOf(c);
          run = ruleOf(c);
          engine.emplace(world);
          engine->useCrystals(c.crystals);
          if (c.kind == RunCommandKind::kStart)
            engine->start(p, run, settingsOf(c), c.seed);
          else
            engine->restore(p, run, settingsOf(c), {});  // the box comes from process 0
          break;
        case RunCommandKind::kStep:
          watch.stepsDone(c.MCSTEP - 1);
          run.MCSTEP = c.MCSTEP;
          if (engine) engine->step(run, c.seed);
          break;
        case RunCommandKind::kMeasure:
          if (engine) distributedMeanGrainSize(*engine, p, c.MCSTEP, nullptr);
          break;
        case RunCommandKind::kGather:
          if (engine) engine->gather();
          break;
        case RunCommandKind::kRelease:
          engine.reset();
          break;
        case RunCommandKind::kEnd:
          return c.status;
      }
    } catch (const std::exception&) {
      if (c.kind == RunCommandKind::kStart || c.kind == RunCommandKind::kRestore) engine.reset();
    }
  }
}

}  // namespace mc
