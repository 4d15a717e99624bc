#include "parallel/parallelengine.h"

#include <stdexcept>
#include <utility>

#include "engine/pairweight.h"
#include "engine/thresholds.h"

namespace mc {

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
}

void ParallelEngine::prepare(const RunParams& p, const RunState& run, const ParallelSettings& s) {
  if (p.NQ < 1 || p.NQ > kMaxParallelNQ)
    throw std::invalid_argument("the run cannot start: the parallel engine holds 1..65535 orientations");
  layout_ = makeBlockLayout(p.NX, p.NY, p.NZ, s.blockSide);
  rule_.run = RunState{};
  rule_.run.NNEIGH = run.NNEIGH;
  rule_.run.BETAJ = run.BETAJ;
  fillThresholds(rule_.run);
  rule_.weighted = !(run.MISPAR < kMisparOff);
  rule_.W.assign(static_cast<std::size_t>(p.NQ), 0.0f);
  for (int32_t d = 1; d < p.NQ; ++d) rule_.W[d] = pairWeight(1, 1 + d, run.MISPAR, run.DTHETA);
  blocks_.assign(static_cast<std::size_t>(layout_.blocks()), BlockState{});
  if (!pool_) pool_ = (ownPool_ = std::make_unique<ThreadTeam>(s.threads)).get();
  pool_->resize(s.threads);
  rounds_ = s.rounds < 1 ? 1 : s.rounds;
  wide_ = p.NQ > 255;
  prepareRows(rule_, p.NX + 2, p.NY + 2);
  if (wide_) {
    l8_ = {};
    l16_.allocate(p.NX, p.NY, p.NZ, s.boundary);
  } else {
    l16_ = {};
    l8_.allocate(p.NX, p.NY, p.NZ, s.boundary);
  }
}

template <class Cell>
void ParallelEngine::fill(CellLattice<Cell>& L, int32_t NQ, uint64_t key) {
  pool_->run(layout_.blocks(), [&](int32_t b) {
    BlockStream r(key, static_cast<uint64_t>(b));
    const std::array<Range, 3> box = layout_.block(b);
    for (int32_t k = box[2].lo; k <= box[2].hi; ++k)
      for (int32_t j = box[1].lo; j <= box[1].hi; ++j)
        for (int32_t i = box[0].lo; i <= box[0].hi; ++i)
          L.cells[L.index(i, j, k)] = static_cast<Cell>(1 + r.below(static_cast<uint32_t>(NQ)));
  });
  L.refreshGhosts();
}

template <class Cell>
void ParallelEngine::sweep(CellLattice<Cell>& L, uint64_t key) {
  for (int round = 0; round < rounds_; ++round) {
    const std::array<int, 8> order = sectorOrder(key, layout_.blocks(), round);
    for (int phase = 0; phase < 8; ++phase)
      pool_->run(layout_.blocks(), [&](int32_t b) {
        BlockState& st = blocks_[b];
        if (round == 0 && phase == 0) {
          st.rng.seed(key, static_cast<uint64_t>(b));
          st.accepted = 0;
        }
        st.accepted += sectorAttempts(L, layout_.sector(b, order[phase]), rule_, st.rng,
                                      round, rounds_);
      });
  }
}

void ParallelEngine::step(RunState& run, SeedPair seed) {
  const uint64_t key = stepKey(seed);
  if (wide_)
    sweep(l16_, key);
  else
    sweep(l8_, key);
  for (const BlockState& st : blocks_) run.NSUCC += st.accepted;
}

LatticeView ParallelEngine::view() const {
  return {this, [](const void* e, int32_t i, int32_t j, int32_t k) {
            return static_cast<const ParallelEngine*>(e)->at(i, j, k);
          }};
}

void ParallelEngine::copyTo(Lattice& IQ) const {
  if (wide_)
    l16_.copyTo(IQ);
  else
    l8_.copyTo(IQ);
}

void ParallelEngine::copyFrom(const Lattice& IQ) {
  if (wide_)
    l16_.copyFrom(IQ);
  else
    l8_.copyFrom(IQ);
}

}  // namespace mc
