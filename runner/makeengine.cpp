#include "runner/makeengine.h"

#include <stdexcept>

#include "engine/exactengine.h"
#include "model/runparams.h"
#include "parallel/parallelengine.h"
#ifdef MCGRAIN_MPI
#include "mpi/mpiprocesses.h"
#include "mpi/mpirunengine.h"
#endif

namespace mc {

namespace {

#ifdef MCGRAIN_MPI
// A run under mpirun on more than one process: the engine shared by the processes,
// which holds the classic orientations and no particles, and keeps no checkpoints.
std::unique_ptr<Engine> makeMpiEngine(Program& prog, const ParallelSettings& s) {
  if (!(prog.config.crystals == CrystalSettings{}))
    throw std::invalid_argument(
        "the run cannot start: under mpirun the orientation model, texture and particles are the classic "
        "ones only");
  if (prog.config.checkpointEvery > 0)
    throw std::invalid_argument("the run cannot start: under mpirun no checkpoints are written (--checkpoint-every)");
  auto e = std::make_unique<MpiRunEngine>(MPI_COMM_WORLD, s);
  e->shareTeam(prog.team);
  // The box is gathered for an output step, for observers that read it every step and
  // after the last step; the energy log and the like read only the counts.
  e->gatherWhen([&prog] {
    const int32_t step = prog.run.MCSTEP, NOUTPUT = integerForm(prog.params.param(kNOUTPUT));
    if (step > prog.params.NITER || (NOUTPUT >= 1 && step % NOUTPUT == 0)) return true;
    for (const RunObserver* o : prog.observers)
      if (o->readsLatticeEveryStep()) return true;
    return false;
  });
  return e;
}
#endif

}  // namespace

std::unique_ptr<Engine> makeEngine(Program& prog) {
  if (prog.config.parallel()) {
    const RunConfig& c = prog.config;
    const ParallelSettings s{c.boundary, c.threads, c.blockSide > 0 ? c.blockSide : kBlockSide,
                             c.rounds > 0 ? c.rounds : kRounds};
#ifdef MCGRAIN_MPI
    if (mpiProcesses() > 1) return makeMpiEngine(prog, s);
#endif
    auto crystals = makeCrystalWeights(prog.config.crystals, prog.params.NQ, prog.run.MISPAR);
    auto e = std::make_unique<ParallelEngine>(s);
    e->shareTeam(prog.team);
    e->useCrystals(std::move(crystals));
    e->useParticles(prog.config.crystals.particles, prog.config.crystals.seed);
    return e;
  }
  auto crystals = makeCrystalWeights(prog.config.crystals, prog.params.NQ, prog.run.MISPAR);
  auto e = std::make_unique<ExactEngine>(prog.IQ);
  e->useCrystals(std::move(crystals));
  e->useParticles(prog.config.crystals.particles, prog.config.crystals.seed);
  return e;
}

}  // namespace mc
