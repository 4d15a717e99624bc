/*
 * Sets up and steps a lattice held in one of two cell widths, with wide_ choosing the one in use
 * at every entry. Both start and restore go through prepare, write the box, refresh the ghosts and
 * then recount the energy. From there a step only adds the blocks' energy changes to that total,
 * so cells written by other means need a new recount.
 */
#include "parallel/parallelengine.h"

#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/boundaryenergy.h"
#include "engine/grnsiz.h"
#include "engine/particleplacement.h"
#include "engine/runstart.h"
#include "platform/allocationerror.h"


namespace mc {

// Shuffles the eight numbers by swapping each place from the last down with one drawn at or below
// it. The stream index starts at the block count, past the blocks' own 0..blocks-1: with 64
// blocks, round 0 draws from stream 64 and round 1 from 65, so no block shares its draws.
std::array<int, 8> sectorOrder(uint64_t key, int32_t blocks, int round) {
  std::array<int, 8> order{0, 1, 2, 3, 4, 5, 6, 7};
  BlockStream r(key, static_cast<uint64_t>(blocks) + static_cast<uint64_t>(round));
  for (int n = 7; n >= 1; --n) std::swap(order[n], order[r.below(static_cast<uint32_t>(n + 1))]);
  return order;
}

void ParallelEngine::start(const RunParams& p, const RunState& run, const ParallelSettings& s,
                           SeedPair seed) {
  prepare(p, run, s);
  if (wide_)
    fill(l16_, p.NQ, stepKey(seed));
  else
    fill(l8_, p.NQ, stepKey(seed));
  // Particles go in after the random fill, which writes every box site and would overwrite their
  // zeros.
  if (particles_.any()) {
    if (wide_)
      placeParticlesIn(l16_, p, s.boundary);
    else
      placeParticlesIn(l8_, p, s.boundary);
  }
  recountEnergy();
}

template <class Cell>
void ParallelEngine::placeParticlesIn(PaddedLattice<Cell>& L, const RunParams& p, Boundary b) {
  // The running index s counts sites with X fastest, then Y, then Z, so the loops must keep this
  // nesting to match it. The ghosts are refreshed again because the fill copied them before the
  // zeros were set.
  const ParticleSites sites = placeParticles(particles_, particleSeed_, p.NX, p.NY, p.NZ, b);
  int64_t s = 0;
  for (int32_t k = 1; k <= p.NZ; ++k)
    for (int32_t j = 1; j <= p.NY; ++j)
      for (int32_t i = 1; i <= p.NX; ++i, ++s)
        if (sites.at(s)) L.cells[L.index(i, j, k)] = 0;
  L.refreshGhosts();
}

void ParallelEngine::recountEnergy() { energy_ = boundaryEnergy(view(), settings_.boundary, bondWeights_, pool_); }

void ParallelEngine::start(const RunParams& p, RunState& run, SeedPair first) {
  runStartCounters(p, run);
  start(p, run, settings_, first);
}

void ParallelEngine::restore(const RunParams& p, RunState& run, const PlaneSource& planes,
                             std::span<const SeedPair>) {
  // One plane buffer of NX x NY values, X fastest, is reused for k = 1..NZ in rising order. Values
  // must fit the chosen cell type, since the cast keeps only the low bits.
  prepare(p, run, settings_);
  std::vector<int32_t> plane(static_cast<std::size_t>(p.NX) * static_cast<std::size_t>(p.NY));
  auto fillFrom = [&](auto& L) {
    using Cell = typename std::decay_t<decltype(L.cells)>::value_type;
    for (int32_t k = 1; k <= p.NZ; ++k) {
      planes(k, plane);
      std::size_t n = 0;
      for (int32_t j = 1; j <= p.NY; ++j)
        for (int32_t i = 1; i <= p.NX; ++i) L.cells[L.index(i, j, k)] = static_cast<Cell>(plane[n++]);
    }
    L.refreshGhosts();
  };
  if (wide_)
    fillFrom(l16_);
  else
    fillFrom(l8_);
  recountEnergy();
}

void ParallelEngine::measureGrainSize(int32_t& MCSTEP, const RunParams& p, float& DAVG, Files& files) const {
  GRNSIZ(MCSTEP, p, view(), DAVG, files);
}

void ParallelEngine::prepare(const RunParams& p, const RunState& run, const ParallelSettings& s) {
  // Checked before any member changes, so a refused run leaves the engine as it was.
  if (p.NQ < 1 || p.NQ > kMaxParallelNQ)
    throw std::invalid_argument("the run cannot start: the parallel engine holds 1..65535 orientations");
  settings_ = s;
  layout_ = makeBlockLayout(p.NX, p.NY, p.NZ, s.blockSide);
  RunState rule;
  rule.NNEIGH = run.NNEIGH;
  rule.MISPAR = run.MISPAR;
  rule.DTHETA = run.DTHETA;
  rule.BETAJ = run.BETAJ;
  prepareSiteRule(p.NQ, rule, rules_, bondWeights_);
  energy_ = 0;
  try {
    blocks_.assign(static_cast<std::size_t>(layout_.blocks()), BlockState{});
  } catch (const std::bad_alloc&) {
    throw AllocationError("the states of the parallel engine's " + std::to_string(layout_.blocks()) +
                              " blocks",
                          static_cast<uint64_t>(layout_.blocks()) * sizeof(BlockState));
  }
  // A team given through shareTeam, or the engine's own from an earlier run, is kept and only
  // resized; otherwise one is made here.
  if (!pool_) pool_ = (ownPool_ = std::make_unique<ThreadTeam>(s.threads)).get();
  pool_->resize(s.threads);
  rounds_ = s.rounds < 1 ? 1 : s.rounds;
  // Value 0 is left for particles, so 8 bits hold 255 orientations: NQ = 255 stays narrow and 256
  // takes 16-bit cells.
  wide_ = p.NQ > 255;
  // i is the contiguous axis of the lattice.
  geometry_ = siteGeometry(1, p.NX + 2, (p.NX + 2) * (p.NY + 2), run.NNEIGH);
  // The width not in use is reset before the other is allocated, so a run that changes width does
  // not keep the old lattice beside the new one.
  if (wide_) {
    l8_ = {};
    l16_.allocate(p.NX, p.NY, p.NZ, s.boundary);
  } else {
    l16_ = {};
    l8_.allocate(p.NX, p.NY, p.NZ, s.boundary);
  }
}

template <class Cell>
void ParallelEngine::fill(PaddedLattice<Cell>& L, int32_t NQ, uint64_t key) {
  // Blocks write only their own sites and can be filled together; the ghosts copy box cells and so
  // wait until all blocks are done.
  pool_->run(layout_.blocks(), [&](int32_t b) { fillBlock(L, layout_.block(b), key, b, NQ); });
  L.refreshGhosts();
}

namespace {

// The sector loop of one rule type, made for both instruction sets.
template <class Cell, class Rule, class Bonds>
MC_STEP_CLONES int64_t clonedSectorAttempts(PaddedLattice<Cell>& L, const std::array<Range, 3>& sector,
                                            const Rule& rule, const Bonds& bonds, int64_t& energy,
                                            int32_t NNEIGH, BlockStream& rng, int round, int rounds) {
  return sectorAttempts(L, sector, rule, bonds, energy, NNEIGH, rng, round, rounds);
}

}  // namespace

template <class Cell>
void ParallelEngine::sweepRunRule(PaddedLattice<Cell>& L, uint64_t key) {
  // The rule is shared by the threads, so the thresholds below one bond are computed
  // each time rather than remembered.
  selectSiteRule<Cell, MC_HAVE_SSE2 != 0>(rules_, geometry_, ComputedThresholds{&rules_.run},
                                          [&](const auto& rule) {
                                            using Rule = std::decay_t<decltype(rule)>;
                                            using Bonds = BondChange<Cell, MC_HAVE_SSE2 != 0>;
                                            // Passing the function by name needs its template
                                            // arguments spelled out, so Bonds must be the type
                                            // that sweep gets from makeBondChange, with the same
                                            // SSE2 flag.
                                            sweep(L, key, rule, clonedSectorAttempts<Cell, Rule, Bonds>);
                                          });
}

void ParallelEngine::step(RunState& run, SeedPair seed) {
  const uint64_t key = stepKey(seed);
  if (wide_)
    sweepRunRule(l16_, key);
  else
    sweepRunRule(l8_, key);
  // The counts are complete only after the last phase, and the next step's first phase clears
  // them.
  addAccepted(run);
}

BoxView ParallelEngine::view() const { return wide_ ? l16_.view() : l8_.view(); }

void ParallelEngine::copyTo(Lattice& IQ) const {
  if (wide_)
    l16_.copyTo(IQ);
  else
    l8_.copyTo(IQ);
}

}  // namespace mc
