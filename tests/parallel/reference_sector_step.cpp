/*
 * Draws a starting lattice and steps it serially, giving the engine tests their expected result.
 * Both functions build one random stream per block from stepKey(seed) and the block number, so the
 * order of draws within a block decides the outcome. The step keeps its streams across rounds and
 * phases and writes IQ in place, so later attempts see earlier changes.
 */
#include "reference_sector_step.h"

#include "engine/neighbours.h"
#include "engine/pairweight.h"
#include "engine/thresholds.h"
#include "parallel/blockstream.h"
#include "parallel/parallelengine.h"

namespace mc::testing {

void referenceFill(const BlockLayout& L, int32_t NQ, SeedPair seed, PlainLattice& IQ) {
  for (int32_t b = 0; b < L.blocks(); ++b) {
    BlockStream r(stepKey(seed), static_cast<uint64_t>(b));
    const auto box = L.block(b);
    // One draw per site with i fastest: another loop order would hand the same numbers to
    // different sites.
    for (int32_t k = box[2].lo; k <= box[2].hi; ++k)
      for (int32_t j = box[1].lo; j <= box[1].hi; ++j)
        for (int32_t i = box[0].lo; i <= box[0].hi; ++i)
          IQ(i, j, k) = 1 + static_cast<int32_t>(r.below(static_cast<uint32_t>(NQ)));
  }
}

int64_t referenceSectorStep(const BlockLayout& L, Boundary b, const RunState& runIn,
                            SeedPair seed, PlainLattice& IQ, int rounds,
                            const std::function<float(int32_t, int32_t)>& w, bool particles) {
  // A working copy, since neighbourList writes its coordinates into it.
  RunState run = runIn;
  const uint64_t key = stepKey(seed);
  std::vector<BlockStream> streams;
  for (int32_t n = 0; n < L.blocks(); ++n) streams.emplace_back(key, static_cast<uint64_t>(n));
  auto energy = [&](int32_t q) {
    float e = 0.0f;
    for (int n = 1; n <= run.NNEIGH; ++n) {
      const int32_t qn = IQ(run.NBI[n], run.NBJ[n], run.NBK[n]);
      if (qn != q) e += w ? w(q, qn) : pairWeight(q, qn, run.MISPAR, run.DTHETA);
    }
    return e;
  };
  int64_t accepted = 0;
  for (int round = 0; round < rounds; ++round) {
    const std::array<int, 8> order = sectorOrder(key, L.blocks(), round);
    for (int phase = 0; phase < 8; ++phase)
      for (int32_t blk = 0; blk < L.blocks(); ++blk) {
      BlockStream& r = streams[blk];
      const auto s = L.sector(blk, order[phase]);
      const int64_t sites = int64_t{s[0].size()} * s[1].size() * s[2].size();
      // Cumulative shares, so the rounds add up to exactly `sites`: 8 sites in 5 rounds give 1, 2,
      // 1, 2, 2.
      const int64_t attempts = (round + 1) * sites / rounds - round * sites / rounds;
      if (s[0].size() <= 0 || s[1].size() <= 0 || s[2].size() <= 0) continue;
      for (int64_t a = 0; a < attempts; ++a) {
        const int32_t i = s[0].lo + static_cast<int32_t>(r.below(static_cast<uint32_t>(s[0].size())));
        const int32_t j = s[1].lo + static_cast<int32_t>(r.below(static_cast<uint32_t>(s[1].size())));
        const int32_t k = s[2].lo + static_cast<int32_t>(r.below(static_cast<uint32_t>(s[2].size())));
        neighbourList(i, j, k, L.NX, L.NY, L.NZ, b, run.NBI, run.NBJ, run.NBK);
        const int32_t q0 = IQ(i, j, k);
        const float EOLD = energy(q0);
        const int n = 1 + static_cast<int>(r.below(static_cast<uint32_t>(run.NNEIGH)));
        const int32_t qc = IQ(run.NBI[n], run.NBJ[n], run.NBK[n]);
        // Drawn before the particle test and even for downhill changes, so the outcome of an
        // attempt never shifts the block's later draws.
        const int32_t number = r.acceptanceNumber();
        if (particles && (q0 == 0 || qc == 0)) continue;
        const float DELE = energy(qc) - EOLD;
        // A candidate equal to q0 gives DELE 0 and counts as accepted, though the lattice stays as
        // it was.
        bool accept = DELE <= 0.0f;
        if (!accept) {
          fillThresholds(run);
          accept = number <= uphillThreshold(DELE, run);
        }
        if (accept) {
          IQ(i, j, k) = qc;
          ++accepted;
        }
      }
    }
  }
  return accepted;
}

}  // namespace mc::testing
