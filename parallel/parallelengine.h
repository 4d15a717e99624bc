// The parallel engine: the exact engine's site rule on an 8- or 16-bit lattice of any
// box, with the attempts of a step ordered by sectors of blocks. A step takes the eight
// sector numbers in an order drawn for the step; for each, every block makes as many
// attempts as its sector has sites, all blocks at once. Each block draws from its own
// stream of the step, so a seeded run gives the same lattice for any thread count.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/lattice.h"
#include "engine/latticeview.h"
#include "engine/runstate.h"
#include "model/boundary.h"
#include "model/runparams.h"
#include "parallel/blocklayout.h"
#include "parallel/blockstream.h"
#include "parallel/celllattice.h"
#include "parallel/sectorattempts.h"
#include "platform/random.h"
#include "platform/threadteam.h"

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

// The order of the eight sector numbers in round r of the step of `key`.
std::array<int, 8> sectorOrder(uint64_t key, int32_t blocks, int r);

// Largest orientation count the lattice cells hold, and the largest box side.
inline constexpr int32_t kMaxParallelNQ = 65535;
inline constexpr int32_t kMaxParallelSide = 2048;

class ParallelEngine {
 public:
  // After run start (run holds NNEIGH, MISPAR, DTHETA, BETAJ): allocates the lattice
  // of the record's box and fills it at random, each block from its stream of `seed`.
  void start(const RunParams& p, const RunState& run, const ParallelSettings& s, SeedPair seed);
  // The same without the random fill: the box is all zero, ready to be restored (write
  // the box cells of bytes() or words(), then call its refreshGhosts()). A step carries
  // no random state into the next: its streams come from the step's seed pair alone.
  void prepare(const RunParams& p, const RunState& run, const ParallelSettings& s);
  // One Monte Carlo step of NX NY NZ attempts; adds the accepted ones to run.NSUCC.
  void step(RunState& run, SeedPair seed);

  void copyTo(Lattice& IQ) const;   // box sides at most 100
  void copyFrom(const Lattice& IQ);  // the same, and the ghosts
  int32_t at(int32_t i, int32_t j, int32_t k) const {
    return wide_ ? l16_.at(i, j, k) : l8_.at(i, j, k);
  }
  bool wide() const { return wide_; }
  // The box as a view for the measurements (valid while the engine lives).
  LatticeView view() const;
  const BlockLayout& layout() const { return layout_; }
  // The lattice itself, for saving and restoring a run (the ghosts follow from the box).
  CellLattice<uint8_t>& bytes() { return l8_; }
  CellLattice<uint16_t>& words() { return l16_; }
  const CellLattice<uint8_t>& bytes() const { return l8_; }
  const CellLattice<uint16_t>& words() const { return l16_; }
  int threads() const { return pool_ ? pool_->threads() : 1; }
  // Steps on `team` (sized by the settings at start) in place of a team of its own.
  void shareTeam(ThreadTeam& team) { pool_ = &team; }

 private:
  struct alignas(64) BlockState {
    BlockStream rng;
    int64_t accepted = 0;
  };
  template <class Cell>
  void fill(CellLattice<Cell>& L, int32_t NQ, uint64_t key);
  template <class Cell>
  void sweep(CellLattice<Cell>& L, uint64_t key);

  BlockLayout layout_;
  SiteRule rule_;
  bool wide_ = false;
  CellLattice<uint8_t> l8_;
  CellLattice<uint16_t> l16_;
  std::vector<BlockState> blocks_;
  std::unique_ptr<ThreadTeam> ownPool_;
  ThreadTeam* pool_ = nullptr;
  int rounds_ = kRounds;
};

}  // namespace mc
