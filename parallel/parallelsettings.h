// How a run on the parallel engine is set up: the boundary, the threads, the block
// side and the rounds of a step; a plain value, so that the run's configuration holds
// it without the engine's internals.
#pragma once

#include <cstdint>

#include "model/boundary.h"
#include "model/checkrunparams.h"
#include "parallel/blocklayout.h"

namespace mc {

// Rounds per step: each round visits the eight sector numbers once, in an order drawn
// for the round, and makes 1/kRounds of every sector's attempts.
inline constexpr int kRounds = 8;

struct ParallelSettings {
  Boundary boundary = Boundary::kClamped;
  int threads = 1;
  int32_t blockSide = kBlockSide;
  int rounds = kRounds;
};

}  // namespace mc
