#include "runner/makeengine.h"

#include "engine/exactengine.h"
#include "parallel/parallelengine.h"

namespace mc {

std::unique_ptr<Engine> makeEngine(Program& prog) {
  auto crystals = makeCrystalWeights(prog.config.crystals, prog.params.NQ, prog.run.MISPAR);
  if (prog.config.parallel()) {
    const RunConfig& c = prog.config;
    auto e = std::make_unique<ParallelEngine>(ParallelSettings{
        c.boundary, c.threads, c.blockSide > 0 ? c.blockSide : kBlockSide, c.rounds > 0 ? c.rounds : kRounds});
    e->shareTeam(prog.team);
    e->useCrystals(std::move(crystals));
    e->useParticles(prog.config.crystals.particles, prog.config.crystals.seed);
    return e;
  }
  auto e = std::make_unique<ExactEngine>(prog.IQ);
  e->useCrystals(std::move(crystals));
  e->useParticles(prog.config.crystals.particles, prog.config.crystals.seed);
  return e;
}

}  // namespace mc
