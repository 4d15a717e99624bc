#include "runner/makeengine.h"

#include "engine/exactengine.h"
#include "parallel/parallelengine.h"

namespace mc {

std::unique_ptr<Engine> makeEngine(Program& prog) {
  if (prog.config.parallel()) {
    const RunConfig& c = prog.config;
    auto e = std::make_unique<ParallelEngine>(ParallelSettings{
        c.boundary, c.threads, c.blockSide > 0 ? c.blockSide : kBlockSide, c.rounds > 0 ? c.rounds : kRounds});
    e->shareTeam(prog.team);
    return e;
  }
  return std::make_unique<ExactEngine>(prog.IQ);
}

}  // namespace mc
