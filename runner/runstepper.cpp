/*
 * Takes a run from its checked record to its single steps, keeping all state in the Program passed
 * in. prepareRun goes first, so that nothing is sized or built for a record the engine cannot run.
 * makeRunEngine must come before startNewRun and stepRun, which use prog.engine without testing
 * it.
 */
#include "runner/runstepper.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "model/checkrunparams.h"
#include "engine/runstart.h"
#include "runner/makeengine.h"
#include "model/memorymodel.h"
#include "statistics/sizeanalysistables.h"
#ifdef MCGRAIN_MPI
#include "mpi/mpiprocesses.h"
#endif

namespace mc {

void prepareRun(Program& prog) {
  RunParams& params = prog.params;
  // The side limit follows the engine; kMaxProcessesSide applies only to the parallel engine
  // running on more than one MPI process.
  int32_t maxSide = prog.config.parallel() ? kMaxParallelSide : kMaxExactSide;
#ifdef MCGRAIN_MPI
  if (prog.config.parallel() && mpiProcesses() > 1) maxSide = kMaxProcessesSide;
#endif
  requireRunnable(params, maxSide);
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

void startNewRun(Program& prog) {
  const SeedPair first = prog.seeder.next(0);
  // Emptied before the checks below, so a refused lattice is dropped too and cannot start a later
  // run.
  const std::shared_ptr<const LatticeImage> image = std::exchange(prog.initial, nullptr);
  if (!image) {
    prog.engine->start(prog.params, prog.run, first);
    return;
  }
  const RunParams& p = prog.params;
  // Cells are copied by offset, so each side must match: 10 x 20 x 5 holds as many cells as 20 x
  // 10 x 5 but would be scrambled.
  if (image->NX != p.NX || image->NY != p.NY || image->NZ != p.NZ)
    throw std::invalid_argument("the run cannot start: the initial lattice is " + std::to_string(image->NX) + " x " +
                                std::to_string(image->NY) + " x " + std::to_string(image->NZ) + ", the box " +
                                std::to_string(p.NX) + " x " + std::to_string(p.NY) + " x " + std::to_string(p.NZ));
  if (image->lowest < 1 || image->highest > p.NQ)
    throw std::invalid_argument("the run cannot start: the initial lattice holds orientations outside 1.." +
                                std::to_string(p.NQ));
  runStartCounters(p, prog.run);
  const SeedPair generators[] = {first};
  prog.engine->restore(p, prog.run,
                       [&](int32_t k, std::span<int32_t> plane) {
                         const auto n = static_cast<std::size_t>(p.NX) * static_cast<std::size_t>(p.NY);
                         // Planes count from 1: with NX = NY = 100, plane k = 3 starts at cell
                         // 20000.
                         const auto from = image->cells.begin() + static_cast<std::ptrdiff_t>(n * static_cast<std::size_t>(k - 1));
                         std::copy(from, from + static_cast<std::ptrdiff_t>(n), plane.begin());
                       },
                       generators);
}

void stepRun(Program& prog) {
  prog.engine->step(prog.run, prog.seeder.next(static_cast<uint32_t>(prog.run.MCSTEP)));
}

void tellRunAborted(const Program& prog) {
  for (RunObserver* o : prog.observers) {
    // The try sits inside the loop so that one observer's fault does not keep the rest from being
    // told.
    try {
      o->runAborted(prog.snapshot());
    } catch (...) {
      // The first fault is the one to report.
    }
  }
}

void drawCrystalSeed(Program& prog) {
  if (prog.config.crystals.classic()) return;
  // The same run seed gives the same crystal seed again, and the XOR with a nonzero constant keeps
  // the two different.
  prog.config.crystals.seed = prog.seeder.seed() ? 0x6372797374616C73ull ^ *prog.seeder.seed() : prog.clock.entropy();
}

}  // namespace mc
