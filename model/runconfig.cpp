/*
 * Tests the thread count, then the checkpoint interval, then engine against boundary; a negative
 * interval is refused, zero passes.
 */
#include "model/runconfig.h"

namespace mc {

ConfigProblem checkRunConfig(const RunConfig& c) {
  if (c.threads < 1 || c.threads > kMaxThreads) return ConfigProblem::kThreads;
  if (c.checkpointEvery < 0) return ConfigProblem::kCheckpointEvery;
  if (c.engine == EngineKind::kExact && c.boundary != Boundary::kClamped)
    return ConfigProblem::kPeriodicNeedsParallel;
  return ConfigProblem::kNone;
}

}  // namespace mc
