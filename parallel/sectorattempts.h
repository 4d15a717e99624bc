// The attempts of one sector of one block in one step: as many as the sector has
// sites, each at a site drawn at random inside the sector and decided by a site rule
// (engine/siterules.h), the loop being a template on the rule. Draw order per attempt:
// x, y, z inside the sector, the entry and the acceptance number (drawn for every
// attempt, so that an attempt needs no branch on its outcome, and so that the draws of
// a batch of attempts can be made ahead of them). The energy changes of the accepted
// changes are added up as engine/bondchange.h counts them.
#pragma once

#include <array>
#include <cstdint>

#include "engine/bondchange.h"
#include "engine/siterules.h"
#include "parallel/blocklayout.h"
#include "parallel/blockstream.h"
#include "engine/paddedlattice.h"

namespace mc {

// Attempts of round r (0..rounds-1) when a sector of m sites takes m over a step.
inline int64_t roundShare(int64_t m, int r, int rounds) {
  return (r + 1) * m / rounds - r * m / rounds;
}

// The batches of one sector's attempts (sectorAttempts). kEverySite: the rule's counts
// or sums give the energy change at every site (a periodic box of sides 3 or more), so the
// loop holds no counting made apart.
template <bool kEverySite, class Cell, class Rule, class Bonds>
MC_INLINE int64_t sectorLoop(PaddedLattice<Cell>& L, const std::array<Range, 3>& sector, const Rule& rule,
                             const Bonds& bonds, int64_t& energy, uint32_t NN, BlockStream& rng, int64_t attempts) {
  const int32_t ax = sector[0].size(), ay = sector[1].size(), az = sector[2].size();
  Cell* c = L.cells.data();
  // The numbers of a batch of attempts are drawn first, in the order the attempts
  // would draw them one by one: the draws form one dependent chain, the attempts
  // another, and apart they overlap in the processor.
  constexpr int kBatch = 16;
  struct Draws {
    int32_t i[kBatch], j[kBatch], k[kBatch];
    int32_t n[kBatch];
    int32_t number[kBatch];
  } d;
  int64_t accepted = 0;
  int64_t change = 0;
  for (int64_t a0 = 0; a0 < attempts; a0 += kBatch) {
    const int batch = attempts - a0 < kBatch ? static_cast<int>(attempts - a0) : kBatch;
    for (int b = 0; b < batch; ++b) {
      const int32_t i = sector[0].lo + static_cast<int32_t>(rng.below(static_cast<uint32_t>(ax)));
      const int32_t j = sector[1].lo + static_cast<int32_t>(rng.below(static_cast<uint32_t>(ay)));
      const int32_t k = sector[2].lo + static_cast<int32_t>(rng.below(static_cast<uint32_t>(az)));
      d.i[b] = i;
      d.j[b] = j;
      d.k[b] = k;
      d.n[b] = 1 + static_cast<int32_t>(rng.below(NN));
      d.number[b] = rng.acceptanceNumber();
    }
    for (int b = 0; b < batch; ++b) {
      Cell* site = c + L.index(d.i[b], d.j[b], d.k[b]);
      const Cell q0 = *site;
      const Cell qc = rule.candidate(static_cast<const Cell*>(site), d.n[b]);
      if (qc == q0) {  // nothing to write
        accepted += Rule::kLikeCounts;
        continue;
      }
      const Decision dec = rule.decide(site, q0, qc);
      bool accept = d.number[b] <= dec.threshold;  // kAlwaysMet when downhill
      if constexpr (kWindowed<Rule>)
        if (__builtin_expect(!accept && d.number[b] <= dec.window, 0))
          accept = d.number[b] <= rule.settle(site, q0, qc, dec.units).threshold;
      accepted += accept;
      if constexpr (kEverySite)
        change += bonds.counted(dec) & -static_cast<int64_t>(accept);
      else
        change += bonds.ofAttemptAt(dec, accept, L, d.i[b], d.j[b], d.k[b], site, q0, qc);
      *site = accept ? qc : q0;
      if (accept && L.onFace(d.i[b], d.j[b], d.k[b])) L.setGhosts(d.i[b], d.j[b], d.k[b], qc);
    }
  }
  energy += change;
  return accepted;
}

// Round `round` of `rounds` makes the round's share of the sector's attempts (their
// count is the sector's sites over a whole step). Returns the number counted as
// successes; adds the energy changes to `energy`.
template <class Cell, class Rule, class Bonds>
MC_INLINE int64_t sectorAttempts(PaddedLattice<Cell>& L, const std::array<Range, 3>& sector, const Rule& shared,
                                 const Bonds& sharedBonds, int64_t& energy, int32_t NNEIGH, BlockStream& rng,
                                 int round = 0, int rounds = 1) {
  // Copies of its own, which the writes to the cells cannot alias: their tables stay in
  // registers or on the stack instead of being read again after every write.
  const Rule rule = shared;
  const Bonds bonds = sharedBonds;
  const int32_t ax = sector[0].size(), ay = sector[1].size(), az = sector[2].size();
  if (ax <= 0 || ay <= 0 || az <= 0) return 0;
  const int64_t attempts = roundShare(static_cast<int64_t>(ax) * ay * az, round, rounds);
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
  const auto NN = static_cast<uint32_t>(NNEIGH);
  if constexpr (kCountsChange<Rule> || kSumsUnits<Rule>)
    if (bonds.template takesEveryDecision<Rule>() && bonds.facesAtOffsets)
      return sectorLoop<true>(L, sector, rule, bonds, energy, NN, rng, attempts);
  return sectorLoop<false>(L, sector, rule, bonds, energy, NN, rng, attempts);
}

}  // namespace mc
