#include "runner/makeengine.h"

#include <stdexcept>

#include "engine/exactengine.h"
#include "model/runparams.h"
#include "parallel/parallelengine.h"
#ifdef MCGRAIN_MPI
#include "mpi/mpiprocesses.h"
#include "mpi/mpirunengine.h"
#include "runner/checkpointing.h"
#endif

namespace mc {

namespace {

#ifdef MCGRAIN_MPI
// A run under mpirun on more than one process: the engine shared by the processes,
// each of which builds the run's orientations and particles from its crystal settings.
std::unique_ptr<Engine> makeMpiEngine(Program& prog, const ParallelSettings& s) {
  auto e = std::make_unique<MpiRunEngine>(MPI_COMM_WORLD, s);
  e->useCrystals(prog.config.crystals);
  e->shareTeam(prog.team);
  // The box is gathered for an output step, for observers that read it every step,
  // for a checkpoint (one at its interval, the one a stop request writes) and after the
  // last step; the energy log and the like read only the counts. A checkpoint is
  // written on process 0 from the gathered box, in the one-process format: one file,
  // the same bytes.
  e->gatherWhen([&prog] {
    const int32_t step = prog.run.MCSTEP, NOUTPUT = integerForm(prog.params.param(kNOUTPUT));
    if (step > prog.params.NITER || (NOUTPUT >= 1 && step % NOUTPUT == 0)) return true;
    if (checkpointDue(prog.config.checkpointEvery, step) || prog.stopRequested.load()) return true;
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
