// The parallel engine's step on MPI processes: each process holds the sub-box of its
// MpiDomain and works on its own blocks with the sector attempts, the block streams and
// the sector order of the one-process engine (parallel/), on a team of threads as that
// engine does; after every phase the layers shared with the neighbours are exchanged,
// the next phase's blocks that read no layer working while the cells travel, and the
// accepted attempts are summed over the processes once per step. The share starts from
// the random fill (with the particles of the whole box) or from a box scattered from
// process 0. Invariant:
// for a given box, seed and settings, the gathered lattice and the counts of every step
// are those of the one-process engine, for any number of processes and threads.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <mpi.h>

#include "engine/paddedlattice.h"
#include "engine/runstate.h"
#include "engine/bondchange.h"
#include "engine/bondweights.h"
#include "engine/siterules.h"
#include "model/crystalsettings.h"
#include "model/runparams.h"
#include "mpi/faulthook.h"
#include "mpi/mpidomain.h"
#include "parallel/blockfill.h"
#include "parallel/blocklayout.h"
#include "parallel/blockstream.h"
#include "parallel/parallelsettings.h"
#include "platform/random.h"
#include "platform/threadteam.h"

namespace mc {

class MpiEngine {
 public:
  explicit MpiEngine(MPI_Comm world) : world_(world) {}

  // Collective. After run start (run holds NNEIGH, MISPAR, DTHETA, BETAJ): the
  // decomposition of the record's box and this process's share of the random initial
  // structure, each block from its stream of `seed`. std::invalid_argument, the same on
  // every process, for an NQ the engine does not hold or a box too small for the
  // processes.
  void start(const RunParams& p, const RunState& run, const ParallelSettings& s, SeedPair seed);
  // Collective: the same share with the sites of `box` (the whole box, i fastest, every
  // value one the run holds) in place of the random fill. `box` is read on process 0
  // only; the others pass an empty one. std::length_error on every process for a box of
  // more than 2^31 - 1 sites.
  void restore(const RunParams& p, const RunState& run, const ParallelSettings& s, std::span<const int32_t> box);
  // The crystal model of the runs that follow: each process builds the orientation
  // table from the settings' seed at start, and places the particles on the whole box
  // from it, keeping the sites of its sub-box. The default: the circle, no particles.
  void useCrystals(const CrystalSettings& c) { crystals_ = c; }
  // Collective: one Monte Carlo step; adds the accepted attempts of all processes to
  // run.NSUCC on every process and returns the step's change of the boundary energy
  // over all processes (units of kEnergyUnit), summed in the same reduction. A fault
  // on any process (start and gather too) ends the call on every process with the
  // same RankFault (mpi/rankfault.h).
  int64_t step(RunState& run, SeedPair seed);
  // The pair weights the step counts the energy with.
  const BondWeights& bondWeights() const { return bondWeights_; }
  // Collective: the whole box, i fastest, on process 0; empty on the others.
  // std::length_error on every process for a box of more than 2^31 - 1 sites.
  std::vector<int32_t> gather() const;

  // Site (i, j, k) of the box, in box coordinates, of this process's sub-box.
  int32_t at(int32_t i, int32_t j, int32_t k) const {
    const std::array<int32_t, 3>& o = domain_.offset();
    return wide_ ? l16_.at(i - o[0], j - o[1], k - o[2]) : l8_.at(i - o[0], j - o[1], k - o[2]);
  }
  const MpiDomain& domain() const { return domain_; }
  // Restarts the exchange counts (domain().haloCounts()), for measurements.
  void resetHaloCounts() { domain_.resetHaloCounts(); }
  const BlockLayout& layout() const { return layout_; }
  int threads() const { return pool_ ? pool_->threads() : settings_.threads; }
  // Steps on `team` (sized by the settings at start) in place of a team of its own.
  void shareTeam(ThreadTeam& team) { pool_ = &team; }

 private:
  // The decomposition, the rule and the zeroed share of the box, as start and restore
  // begin.
  void prepare(const RunParams& p, const RunState& run, const ParallelSettings& s);
  template <class Cell>
  void fill(PaddedLattice<Cell>& L, int32_t NQ, uint64_t key);
  template <class Cell>
  void placeParticlesIn(PaddedLattice<Cell>& L);
  template <class Cell>
  void unpack(PaddedLattice<Cell>& L, const std::vector<int32_t>& in);
  template <class Cell>
  void sweep(PaddedLattice<Cell>& L, uint64_t key);
  template <class Cell>
  void pack(const PaddedLattice<Cell>& L, std::vector<int32_t>& out) const;

  MPI_Comm world_;
  MpiDomain domain_;
  ParallelSettings settings_;
  BlockLayout layout_;
  SiteRuleTables rules_;
  CrystalSettings crystals_;
  BondWeights bondWeights_;
  SiteGeometry geometry_;
  bool wide_ = false;
  PaddedLattice<uint8_t> l8_;
  PaddedLattice<uint16_t> l16_;
  std::vector<BlockState> blocks_;  // by position in domain_.blocks()
  // By sector number, the positions of the blocks whose sector reads a layer (border)
  // and of those whose sector does not (inner).
  std::array<std::vector<int32_t>, 8> inner_, border_;
  std::unique_ptr<ThreadTeam> ownPool_;
  ThreadTeam* pool_ = nullptr;
  int rounds_ = kRounds;
  FaultHook hook_;      // the tests' planted fault
  int32_t steps_ = 0;   // the steps made since start
  std::string fault_;   // this process's fault in the step, "" without one
};

}  // namespace mc
