// The engine a run's configuration names: the exact engine on the execution's IQ, or
// the parallel engine with its settings, stepping on the execution's thread team.
#pragma once

#include <memory>

#include "runner/program.h"

namespace mc {

std::unique_ptr<Engine> makeEngine(Program& prog);

}  // namespace mc
