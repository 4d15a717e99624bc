// The parallel engine: the site rule of the exact engine (engine/siterules.h) on an
// 8- or 16-bit lattice of any box, with the attempts of a step ordered by sectors of blocks. A step takes the eight
// sector numbers in an order drawn for the step; for each, every block makes as many
// attempts as its sector has sites, all blocks at once. Each block draws from its own
// stream of the step, so a seeded run gives the same lattice for any thread count.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/bondchange.h"
#include "engine/bondweights.h"
#include "engine/engine.h"
#include "engine/lattice.h"
#include "engine/boxview.h"
#include "engine/runstate.h"
#include "model/boundary.h"
#include "model/runparams.h"
#include "parallel/blockfill.h"
#include "parallel/blocklayout.h"
#include "parallel/blockstream.h"
#include "engine/paddedlattice.h"
#include "parallel/parallelsettings.h"
#include "engine/siterules.h"
#include "parallel/sectorattempts.h"
#include "platform/random.h"
#include "platform/threadteam.h"

namespace mc {

// The order of the eight sector numbers in round r of the step of `key`.
std::array<int, 8> sectorOrder(uint64_t key, int32_t blocks, int r);

class ParallelEngine final : public Engine {
 public:
  ParallelEngine() = default;
  explicit ParallelEngine(const ParallelSettings& s) : settings_(s) {}

  // As an Engine, with the settings it was made with.
  void start(const RunParams& p, RunState& run, SeedPair first) override;
  void restore(const RunParams& p, RunState& run, const PlaneSource& planes,
               std::span<const SeedPair> generators) override;
  void measureGrainSize(int32_t& MCSTEP, const RunParams& p, float& DAVG, Files& files) const override;
  std::vector<SeedPair> generators() const override { return {}; }
  // Crystal orientations in place of the circle's for the runs that follow (null: the
  // circle).
  void useCrystals(std::shared_ptr<const CrystalWeights> c) { rules_.crystals = std::move(c); }
  // The pair weights of the run's site rule (for an energy measured beside it).
  RunPairWeight pairWeights() const { return runPairWeight(rules_); }
  // Inert particles placed from `seed` in the runs that follow (none: fraction 0).
  void useParticles(const ParticleSettings& s, uint64_t seed) {
    particles_ = s;
    particleSeed_ = seed;
    rules_.particles = s.any();
  }

  // After run start (run holds NNEIGH, MISPAR, DTHETA, BETAJ): allocates the lattice
  // of the record's box and fills it at random, each block from its stream of `seed`.
  void start(const RunParams& p, const RunState& run, const ParallelSettings& s, SeedPair seed);
  // The same without the random fill: the box is all zero, ready to be restored (write
  // the box cells of bytes() or words(), then call its refreshGhosts()). A step carries
  // no random state into the next: its streams come from the step's seed pair alone.
  // Then recountEnergy() sets the energy of the box written.
  void prepare(const RunParams& p, const RunState& run, const ParallelSettings& s);
  // The boundary energy counted outright from the box as it stands (start and restore
  // do it).
  void recountEnergy();
  // One Monte Carlo step of NX NY NZ attempts; adds the accepted ones to run.NSUCC.
  void step(RunState& run, SeedPair seed) override;
  // The same under a rule of one's own: make(cell) gives the rule for cells of the
  // lattice's type (cell is a value of it), from geometry(); it is shared by the threads.
  template <class Make>
  void stepWithRule(RunState& run, SeedPair seed, Make&& make) {
    const uint64_t key = stepKey(seed);
    const auto attempts = [](auto&&... a) { return sectorAttempts(a...); };
    if (wide_)
      sweep(l16_, key, make(uint16_t{}), attempts);
    else
      sweep(l8_, key, make(uint8_t{}), attempts);
    addAccepted(run);
  }
  const SiteGeometry& geometry() const { return geometry_; }

  void copyTo(Lattice& IQ) const override;  // box sides at most 100
  int32_t at(int32_t i, int32_t j, int32_t k) const {
    return wide_ ? l16_.at(i, j, k) : l8_.at(i, j, k);
  }
  bool wide() const { return wide_; }
  // The box as a view for the measurements (valid while the engine lives).
  BoxView view() const override;
  const BlockLayout& layout() const { return layout_; }
  // The lattice itself, for saving and restoring a run (the ghosts follow from the box).
  PaddedLattice<uint8_t>& bytes() { return l8_; }
  PaddedLattice<uint16_t>& words() { return l16_; }
  const PaddedLattice<uint8_t>& bytes() const { return l8_; }
  const PaddedLattice<uint16_t>& words() const { return l16_; }
  int threads() const override { return pool_ ? pool_->threads() : settings_.threads; }
  int64_t energy() const override { return energy_; }
  // Steps on `team` (sized by the settings at start) in place of a team of its own.
  void shareTeam(ThreadTeam& team) { pool_ = &team; }

 private:
  template <class Cell>
  void fill(PaddedLattice<Cell>& L, int32_t NQ, uint64_t key);
  // `attempts` makes one sector's attempts, as sectorAttempts does.
  template <class Cell, class Rule, class Attempts>
  void sweep(PaddedLattice<Cell>& L, uint64_t key, const Rule& rule, Attempts attempts);
  template <class Cell>
  void sweepRunRule(PaddedLattice<Cell>& L, uint64_t key);
  // The step's counts of every block, once per step; integer sums, so the energy does
  // not depend on the threads.
  void addAccepted(RunState& run) {
    for (const BlockState& st : blocks_) {
      run.NSUCC += st.accepted;
      energy_ += st.energyChange;
    }
  }


  ParallelSettings settings_;
  BlockLayout layout_;
  SiteRuleTables rules_;
  ParticleSettings particles_;
  uint64_t particleSeed_ = 0;
  // Sets the particle sites of the box to 0 (after the random fill).
  template <class Cell>
  void placeParticlesIn(PaddedLattice<Cell>& L, const RunParams& p, Boundary b);
  SiteGeometry geometry_;
  BondWeights bondWeights_;
  int64_t energy_ = 0;
  bool wide_ = false;
  PaddedLattice<uint8_t> l8_;
  PaddedLattice<uint16_t> l16_;
  std::vector<BlockState> blocks_;
  std::unique_ptr<ThreadTeam> ownPool_;
  ThreadTeam* pool_ = nullptr;
  int rounds_ = kRounds;
};

template <class Cell, class Rule, class Attempts>
void ParallelEngine::sweep(PaddedLattice<Cell>& L, uint64_t key, const Rule& rule, Attempts attempts) {
  const int32_t NNEIGH = rules_.run.NNEIGH;
  const auto bonds = makeBondChange<Cell, MC_HAVE_SSE2 != 0>(geometry_.off, geometry_.rowOff, L.boundary, L.NX,
                                                            L.NY, L.NZ, NNEIGH, bondWeights_);
  // The step's phases, eight a round, in one call: the thread that ends a phase starts
  // the next, so that no phase waits for a thread the kernel has taken off its core.
  std::vector<std::array<int, 8>> orders(static_cast<std::size_t>(rounds_));
  for (int round = 0; round < rounds_; ++round)
    orders[static_cast<std::size_t>(round)] = sectorOrder(key, layout_.blocks(), round);
  pool_->runPhases(8 * rounds_, layout_.blocks(), [&](int phase, int32_t b) {
    const int round = phase / 8;
    BlockState& st = blocks_[b];
    if (phase == 0) {
      st.rng.seed(key, static_cast<uint64_t>(b));
      st.accepted = 0;
      st.energyChange = 0;
    }
    st.accepted += attempts(L, layout_.sector(b, orders[static_cast<std::size_t>(round)][phase % 8]), rule, bonds,
                            st.energyChange, NNEIGH, st.rng, round, rounds_);
  });
}
}  // namespace mc
