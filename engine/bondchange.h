// The change of the boundary energy when one site's orientation changes from q0 to qc,
// over the site's 26 geometric neighbours, in the fixed point of engine/bondweights.h:
// both engines' loops add it up for every accepted change, so that the energy they
// keep equals a full recount (engine/boundaryenergy.h) after every step. A site whose
// 26 neighbours are read at the lattice's fixed offsets (inside the box, or anywhere
// in a periodic box of sides 3 or more) takes the block form; a site on a clamped face
// (or in a thinner periodic box) is counted from its box coordinates. Where the site
// rule has counted or summed the change on its way (engine/siterules.h, Decision), that
// count is taken as it stands.
#pragma once

#include <array>
#include <cstdint>

#include "engine/bondweights.h"
#include "engine/paddedlattice.h"
#include "engine/runstate.h"
#include "engine/siteblock.h"
#include "engine/siterules.h"
#include "model/boundary.h"

namespace mc {

// The block bits of the 26 neighbours: lanes 0..2 of the nine rows, less the site.
inline constexpr uint64_t kAllNeighbourBits = [] {
  uint64_t m = 0;
  for (int r = 0; r < 9; ++r) m |= uint64_t{7} << (4 * r);
  return m & ~(uint64_t{1} << (4 * 4 + 1));
}();

// The change at a site of box coordinates (i, j, k), its neighbours found by the
// boundary; a neighbour that is the site itself (a periodic side of 1) adds nothing.
template <class Cell>
int64_t bondChangeAt(const PaddedLattice<Cell>& L, int32_t i, int32_t j, int32_t k, Cell q0, Cell qc,
                     const BondWeights& w) {
  const Boundary b = L.boundary;
  int64_t e = 0;
  for (int n = 1; n <= kMaxNeighbours; ++n) {
    const NeighbourOffset o = kNeighbourOffsets[n];
    const int32_t ni = i + o.di, nj = j + o.dj, nk = k + o.dk;
    if (b == Boundary::kClamped && (ni < 1 || ni > L.NX || nj < 1 || nj > L.NY || nk < 1 || nk > L.NZ)) continue;
    const int32_t ci = neighbourCoord(b, i, o.di, L.NX), cj = neighbourCoord(b, j, o.dj, L.NY),
                  ck = neighbourCoord(b, k, o.dk, L.NZ);
    if (ci == i && cj == j && ck == k) continue;
    const int32_t v = static_cast<int32_t>(L.at(ci, cj, ck));
    e += int64_t{w(static_cast<int32_t>(qc), v)} - int64_t{w(static_cast<int32_t>(q0), v)};
  }
  return e;
}

// What a loop needs to count the change of one run's lattice; copied into the loop.
template <class Cell, bool kVector>
struct BondChange {
  enum Kind : uint8_t { kCount, kBand, kEach };
  std::array<int32_t, 9> rowOff{};  // cell offset of block row r
  Kind kind = kCount;
  // Every face site reads its 26 neighbours at the fixed offsets too (periodic, every
  // side at least 3).
  bool facesAtOffsets = false;
  // The counts a rule hands on (Decision::unlike, frac) are the site's energy change:
  // the rule counts all 26 neighbours, and the weights are those of BondWeights::oneFrac.
  bool fromRule = false;
  int64_t fracUnit = 0;  // the weight of the fractional bonds the rule counts, less one unit
  int32_t NQ = 0, bandLimit = 0;
  const int32_t* frac = nullptr;  // weight less one unit by |a - b| (kBand)
  const BondWeights* w = nullptr;

  // Whether the rule's counts or sum give the change at a site read at the fixed
  // offsets, and the change they give. A rule hands on one or the other for all its
  // decisions, so the tests on kUncounted fold away or are always met.
  MC_INLINE bool usesRule(const Decision& d) const {
    return d.units != kUncounted || (fromRule && d.unlike != kUncounted);
  }
  MC_INLINE int64_t counted(const Decision& d) const {
    if (d.units != kUncounted) return d.units;
    return int64_t{d.unlike} * kEnergyUnit + int64_t{d.frac} * fracUnit;
  }
  // Whether every decision of a rule of type Rule gives the change that way.
  template <class Rule>
  MC_INLINE bool takesEveryDecision() const {
    return kSumsUnits<Rule> || (kCountsChange<Rule> && fromRule);
  }
  // The change over the neighbours of block bits `m` of a site read at the fixed
  // offsets.
  MC_INLINE int64_t masked(const Cell* site, Cell q0, Cell qc, uint64_t m) const {
    if (kind == kEach) {
      int64_t e = 0;
      for (uint64_t bits = m; bits; bits &= bits - 1) {
        const int32_t v = static_cast<int32_t>(blockCellAt(site, rowOff, __builtin_ctzll(bits)));
        e += int64_t{(*w)(static_cast<int32_t>(qc), v)} - int64_t{(*w)(static_cast<int32_t>(q0), v)};
      }
      return e;
    }
    // Every unlike bond weighs one unit, less what the fractional ones lack.
    Block<Cell, kVector> b;
    b.load(site, rowOff);
    int64_t e = static_cast<int64_t>(__builtin_popcountll(b.like(q0) & m) - __builtin_popcountll(b.like(qc) & m)) *
                kEnergyUnit;
    if constexpr (sizeof(Cell) <= 2) {
      if (kind != kBand) return e;
      const auto dist = [](Cell a, Cell v) {
        return static_cast<std::size_t>(a > v ? a - v : v - a);
      };
      // The first fractional neighbours of each without a branch (a loop of one, two or
      // three turns at random is mispredicted at its end); an empty mask reads the site
      // and adds frac[0] = 0. The rest, seldom any, in a loop.
      const auto take = [&](uint64_t& f, Cell q) {
        const int bit = f ? __builtin_ctzll(f) : 17;  // 17: the site itself
        const std::size_t d = f ? dist(q, blockCellAt(site, rowOff, bit)) : 0;
        f &= f - 1;
        return int64_t{frac[d]};
      };
      uint64_t fc = fracMask(b, qc, NQ, bandLimit) & m, f0 = fracMask(b, q0, NQ, bandLimit) & m;
      e += take(fc, qc) + take(fc, qc) + take(fc, qc) - take(f0, q0) - take(f0, q0) - take(f0, q0);
      for (; fc; fc &= fc - 1) e += frac[dist(qc, blockCellAt(site, rowOff, __builtin_ctzll(fc)))];
      for (; f0; f0 &= f0 - 1) e -= frac[dist(q0, blockCellAt(site, rowOff, __builtin_ctzll(f0)))];
    }
    return e;
  }
  // The change at a site whose 26 neighbours are read at the fixed offsets.
  MC_INLINE int64_t atOffsets(const Cell* site, Cell q0, Cell qc) const {
    return masked(site, q0, qc, kAllNeighbourBits);
  }
  // The change of an attempt decided as `d`: 0 unless accepted. Taken from the rule's
  // counts where they give it, without a branch on the outcome (a branch there is taken
  // at random and costs more than the count); else counted apart, out of the loop.
  MC_INLINE int64_t ofAttempt(const Decision& d, bool accept, const Cell* site, Cell q0, Cell qc) const {
    if (__builtin_expect(usesRule(d), 1)) return counted(d) & -static_cast<int64_t>(accept);
    return accept ? apartAtOffsets(site, q0, qc) : 0;
  }
  // The same at box site (i, j, k), which may lie on a face.
  MC_INLINE int64_t ofAttemptAt(const Decision& d, bool accept, const PaddedLattice<Cell>& L, int32_t i, int32_t j,
                                int32_t k, const Cell* site, Cell q0, Cell qc) const {
    if (__builtin_expect(usesRule(d), 1) && (facesAtOffsets || !L.onFace(i, j, k)))
      return counted(d) & -static_cast<int64_t>(accept);
    return accept ? apartAt(L, i, j, k, site, q0, qc) : 0;
  }
  // atOffsets and at, made apart from the loops that call them.
  MC_STEP_CLONES __attribute__((noinline)) int64_t apartAtOffsets(const Cell* site, Cell q0, Cell qc) const {
    return atOffsets(site, q0, qc);
  }
  MC_STEP_CLONES __attribute__((noinline)) int64_t apartAt(const PaddedLattice<Cell>& L, int32_t i, int32_t j,
                                                           int32_t k, const Cell* site, Cell q0, Cell qc) const {
    return at(L, i, j, k, site, q0, qc);
  }
  // The change at box site (i, j, k) at `site`, face or not.
  MC_INLINE int64_t at(const PaddedLattice<Cell>& L, int32_t i, int32_t j, int32_t k, const Cell* site, Cell q0,
                       Cell qc) const {
    if (facesAtOffsets || !L.onFace(i, j, k)) return atOffsets(site, q0, qc);
    if (L.boundary == Boundary::kClamped) {
      uint64_t m = kAllNeighbourBits;
      if (i == 1) m &= ~outside[0];
      if (i == L.NX) m &= ~outside[1];
      if (j == 1) m &= ~outside[2];
      if (j == L.NY) m &= ~outside[3];
      if (k == 1) m &= ~outside[4];
      if (k == L.NZ) m &= ~outside[5];
      return masked(site, q0, qc, m);
    }
    return bondChangeAt(L, i, j, k, q0, qc, *w);
  }
  // The block bits of the neighbours beyond each face of a site: at di = -1, di = 1,
  // dj = -1, dj = 1, dk = -1, dk = 1.
  std::array<uint64_t, 6> outside{};
};

// The counter for a lattice of the given strides (the site rules' geometry) and box,
// reading `w`, which must outlive it.
template <class Cell, bool kVector>
BondChange<Cell, kVector> makeBondChange(const std::array<int32_t, 27>& off, const std::array<int32_t, 9>& rowOff,
                                         Boundary b, int32_t NX, int32_t NY, int32_t NZ, int32_t NNEIGH,
                                         const BondWeights& w) {
  BondChange<Cell, kVector> c;
  c.fromRule = NNEIGH == kMaxNeighbours && w.oneFrac;
  c.fracUnit = w.oneFracUnits;
  c.rowOff = rowOff;
  // The block bit of each neighbour-list entry: the row and lane its offset lies at.
  for (int n = 1; n <= kMaxNeighbours; ++n)
    for (int r = 0; r < 9; ++r)
      for (int lane = 0; lane < 3; ++lane)
        if (rowOff[r] - 1 + lane == off[n]) {
          const NeighbourOffset o = kNeighbourOffsets[n];
          const uint64_t bit = uint64_t{1} << (4 * r + lane);
          const int d[3] = {o.di, o.dj, o.dk};
          for (int axis = 0; axis < 3; ++axis)
            if (d[axis] != 0) c.outside[static_cast<std::size_t>(2 * axis + (d[axis] > 0 ? 1 : 0))] |= bit;
        }
  c.facesAtOffsets = b == Boundary::kPeriodic && NX >= 3 && NY >= 3 && NZ >= 3;
  c.w = &w;
  c.NQ = w.NQ;
  if (!w.weighted)
    c.kind = BondChange<Cell, kVector>::kCount;
  else if (sizeof(Cell) <= 2 && w.band && !w.fracByDistance.empty()) {
    c.kind = BondChange<Cell, kVector>::kBand;
    c.bandLimit = w.bandLimit;
    c.frac = w.fracByDistance.data();
  } else {
    c.kind = BondChange<Cell, kVector>::kEach;
  }
  return c;
}

}  // namespace mc
