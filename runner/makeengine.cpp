#include "runner/makeengine.h"

#include "engine/exactengine.h"
#include "parallel/parallelengine.h"

namespace mc {

std::unique_ptr<Engine> makeEngine(Program& prog) {
  if (prog.parallelEngine) {
    auto e = std::make_unique<ParallelEngine>(prog.parallelSettings);
    e->shareTeam(prog.team);
    return e;
  }
  return std::make_unique<ExactEngine>(prog.IQ);
}

}  // namespace mc
