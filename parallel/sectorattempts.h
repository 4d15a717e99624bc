// The attempts of one sector of one block in one step: as many as the sector has
// sites, each at a site drawn at random inside the sector, by the exact engine's site
// rule (a candidate from a random neighbour-list entry, both energies over entries
// 1..NNEIGH, downhill accepted, uphill by the threshold table). Draw order per attempt:
// x, y, z inside the sector, the entry, and the acceptance number for an uphill move.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/runstate.h"
#include "engine/thresholds.h"
#include "parallel/blocklayout.h"
#include "parallel/blockstream.h"
#include "parallel/celllattice.h"

namespace mc {

// What every attempt needs besides the lattice: the threshold table, the entry count
// and, with misorientation weighting, the pair weight by |a - b| (W[0] = 0).
struct SiteRule {
  RunState run;  // NNEIGH, BETAJ and PTAB
  bool weighted = false;
  std::vector<float> W;
};

// Attempts of round r (0..rounds-1) when a sector of m sites takes m over a step.
inline int64_t roundShare(int64_t m, int r, int rounds) {
  return (r + 1) * m / rounds - r * m / rounds;
}

// Round `round` of `rounds` makes the round's share of the sector's attempts (their
// count is the sector's sites over a whole step). Returns the number accepted.
template <class Cell>
int64_t sectorAttempts(CellLattice<Cell>& L, const std::array<Range, 3>& sector,
                       const SiteRule& rule, BlockStream& rng, int round = 0, int rounds = 1) {
  const int32_t ax = sector[0].size(), ay = sector[1].size(), az = sector[2].size();
  if (ax <= 0 || ay <= 0 || az <= 0) return 0;
  const int64_t attempts = roundShare(static_cast<int64_t>(ax) * ay * az, round, rounds);
  const int NNEIGH = rule.run.NNEIGH;
  const auto& off = L.off;
  Cell* c = L.cells.data();
  // The sector and the ghost or neighbour layer around it come into the cache in one
  // burst, instead of one miss after another at random sites.
  for (int32_t k = sector[2].lo - 1; k <= sector[2].hi + 1; ++k)
    for (int32_t j = sector[1].lo - 1; j <= sector[1].hi + 1; ++j) {
      const char* row = reinterpret_cast<const char*>(c + L.index(sector[0].lo - 1, j, k));
      const char* end = reinterpret_cast<const char*>(c + L.index(sector[0].hi + 1, j, k));
      for (const char* p = row; p <= end; p += 64) __builtin_prefetch(p);
      __builtin_prefetch(end);
    }
  int64_t accepted = 0;
  for (int64_t a = 0; a < attempts; ++a) {
    const int32_t i = sector[0].lo + static_cast<int32_t>(rng.below(static_cast<uint32_t>(ax)));
    const int32_t j = sector[1].lo + static_cast<int32_t>(rng.below(static_cast<uint32_t>(ay)));
    const int32_t k = sector[2].lo + static_cast<int32_t>(rng.below(static_cast<uint32_t>(az)));
    const std::ptrdiff_t s = L.index(i, j, k);
    const Cell q0 = c[s];
    const int n = 1 + static_cast<int>(rng.below(static_cast<uint32_t>(NNEIGH)));
    const Cell qc = c[s + off[n]];
    if (qc == q0) {  // a change of 0: accepted and counted, nothing to write
      ++accepted;
      continue;
    }
    int32_t threshold;
    if (!rule.weighted) {
      int32_t d = 0;  // ENEW - EOLD: entries like q0 minus entries like qc
      for (int e = 1; e <= NNEIGH; ++e) {
        const Cell v = c[s + off[e]];
        d += static_cast<int32_t>(v == q0) - static_cast<int32_t>(v == qc);
      }
      if (d <= 0) {
        L.set(i, j, k, qc);
        ++accepted;
        continue;
      }
      threshold = rule.run.PTAB[d];
    } else {
      const float* W = rule.W.data();
      float EOLD = 0.0f, ENEW = 0.0f;
      for (int e = 1; e <= NNEIGH; ++e) {
        const int32_t v = c[s + off[e]];
        if (v != q0) EOLD += W[v > q0 ? v - q0 : q0 - v];
        if (v != qc) ENEW += W[v > qc ? v - qc : qc - v];
      }
      const float DELE = ENEW - EOLD;
      if (DELE <= 0.0f) {
        L.set(i, j, k, qc);
        ++accepted;
        continue;
      }
      threshold = uphillThreshold(DELE, rule.run);
    }
    if (rng.acceptanceNumber() <= threshold) {
      L.set(i, j, k, qc);
      ++accepted;
    }
  }
  return accepted;
}

}  // namespace mc
