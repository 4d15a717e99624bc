// The exact engine's loop: the attempts of one Monte Carlo step in the order of the
// generator's numbers, four per attempt (three for the site, one for the entry) and a
// fifth for an uphill one, each decided by a site rule (engine/siterules.h) and an
// accepted change written at once, its change of the boundary energy added to the
// step's (engine/bondchange.h). The loop is a template on the rule, so any rule type
// runs in it unchanged.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "engine/attemptnumbers.h"
#include "engine/bondchange.h"
#include "engine/drawbuffer.h"
#include "engine/siterules.h"
#include "engine/steptables.h"

namespace mc {

// The attempts on the numbers at hand, the position kept in a register. A like
// candidate (from a like neighbour, or the site itself on a face) changes nothing and
// counts as the rule says; every other attempt is decided by the rule, and an accepted
// one is written at once (on a face, with its ghost copies). The energy changes of the
// accepted ones go to t.energy.
template <class Cell, bool kVector, class Rule>
MC_INLINE int64_t exactAttempts(RunState& run, DrawBuffer& draws, StepTables& t, const Rule& rule) {
  const std::array<int32_t, 27> off = t.geometry.off;
  StepLattice& L = t.lattice;
  Cell* const cells = L.cells<Cell>();
  const PaddedLattice<Cell>& padded = L.lattice<Cell>();
  const BondChange<Cell, kVector> bonds = makeBondChange<Cell, kVector>(
      t.geometry.off, t.geometry.rowOff, L.boundary, L.NX, L.NY, L.NZ, run.NNEIGH, t.bondWeights);
  const int32_t total = run.NSITES;
  int64_t succ = 0;
  int64_t energy = 0;
  int32_t a = 0;
  while (a < total) {
    draws.ensureAhead();
    const int32_t* S = draws.sites();
    const int32_t* C = draws.candidates();
    const float* V = draws.values();
    const int avail = draws.available() - DrawBuffer::kAhead;
    int p = 0;
    for (; a < total && p <= avail; ++a) {
      const int32_t code = S[p];
      const int32_t n = C[p + 3];
      // The next attempt starts after this one's four numbers, or five when this one
      // is uphill: ask early for the lines of both possible sites and of the
      // candidates they would read.
      __builtin_prefetch(cells + (S[p + 4] >> 1));
      __builtin_prefetch(cells + (S[p + 5] >> 1));
      __builtin_prefetch(cells + (S[p + 4] >> 1) + off[C[p + 7]]);
      __builtin_prefetch(cells + (S[p + 5] >> 1) + off[C[p + 8]]);
      Cell* site = cells + (code >> 1);
      const Cell q0 = *site;
      const Cell qc = rule.candidate(static_cast<const Cell*>(site), n);
      if (qc == q0) {
        succ += Rule::kLikeCounts;
        p += 4;
        continue;
      }
      const Decision d = rule.decide(site, q0, qc);
      bool accept = true;
      if (d.uphill) {
        const int32_t number = acceptanceNumber(V[p + 4]);
        accept = number <= d.threshold;
        if constexpr (kWindowed<Rule>)
          if (__builtin_expect(!accept && number <= d.window, 0))
            accept = number <= rule.settle(site, q0, qc, d.units).threshold;
        p += 5;
      } else {
        p += 4;
      }
      succ += accept;
      if ((code & 1) == 0) {
        energy += bonds.ofAttempt(d, accept, site, q0, qc);
        *site = accept ? qc : q0;
      } else if (accept) {
        const int32_t index = code >> 1;
        const int32_t k = index / L.sk, j = (index - k * L.sk) / L.sj;
        const int32_t i = index - k * L.sk - j * L.sj;
        energy += bonds.apartAt(padded, i, j, k, site, q0, qc);
        setBoundarySite<Cell>(L, i, j, k, qc);
      }
    }
    draws.skip(p);
  }
  t.energy += energy;
  return succ;
}

// One Monte Carlo step on the step's copy of the lattice under a rule of one's own:
// make(cell) gives the rule for cells of the lattice's width (cell is a value of that
// type), from t.geometry. Adds the counted attempts to run.NSUCC.
// A step's draws from `rng` for the step's lattice: attempts(draws) counts the step's
// successes, which go to run.NSUCC; the generator is left after the last number used.
template <class Attempts>
void withStepDraws(RunState& run, Lecuyer& rng, const StepTables& t, Attempts&& attempts) {
  const StepLattice& L = t.lattice;
  const AttemptGeometry g{L.NX, L.NY, L.NZ, run.NNEIGH, L.sj, L.sk, L.boundary};
  auto draws = std::make_unique<DrawBuffer>(rng, g, t.portable ? DrawPath::Plain : DrawPath::Best);
  run.NSUCC += attempts(*draws);
  rng.seed(draws->state());
}

template <class Make>
void monteCarloStepWithRule(RunState& run, Lecuyer& rng, StepTables& t, Make&& make) {
  withStepDraws(run, rng, t, [&](DrawBuffer& draws) -> int64_t {
    switch (t.lattice.width) {
      case CellWidth::k8: return exactAttempts<uint8_t, false>(run, draws, t, make(uint8_t{}));
      case CellWidth::k16: return exactAttempts<uint16_t, false>(run, draws, t, make(uint16_t{}));
      case CellWidth::k32: break;
    }
    return exactAttempts<uint32_t, false>(run, draws, t, make(uint32_t{}));
  });
}

}  // namespace mc
