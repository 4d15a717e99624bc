// The site rule of a reorientation attempt, written once for both engines: the
// candidate, the energy change with the misorientation weighting, the Metropolis
// decision and what counts as a success. Each engine's loop is a template on a rule
// type, and selectSiteRule picks the rule of a run. Invariant: every rule decides as
// the straightforward reading does (both energies summed over entries 1..NNEIGH in
// list order in 32-bit reals, the threshold of uphillThreshold), for every acceptance
// number.
//
// A rule type has
//   static constexpr bool kLikeCounts;          // a candidate equal to the site counts
//   Cell candidate(const Cell* site, int32_t n) const;  // n: the drawn entry 1..NNEIGH
//   Decision decide(const Cell* site, Cell q0, Cell qc) const;  // qc != q0
// and must be safe to share between threads (the parallel engine does). A rule whose
// uphill thresholds may come as a window (kWindowed, Decision::window) has
//   Decision settle(const Cell* site, Cell q0, Cell qc, int32_t units) const;
// which the loops call for an acceptance number inside the window. A decision may
// carry the counts of unlike neighbours the rule took (Decision::unlike, kCountsChange)
// or the change of the site's boundary energy it summed (Decision::units, kSumsUnits),
// which the energy bookkeeping (engine/bondchange.h) then takes as they stand.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "engine/bondweights.h"
#include "engine/crystalweights.h"
#include "engine/pairweight.h"
#include "engine/runpairweight.h"
#include "engine/runstate.h"
#include "engine/siteblock.h"
#include "engine/thresholds.h"

namespace mc {

// The acceptance number every attempt meets (the largest one drawn).
inline constexpr int32_t kAlwaysMet = 2147483647;

// What a rule makes of an attempt whose candidate differs from the site: downhill
// (accepted without a further number) or uphill, accepted when the attempt's
// acceptance number is at most `threshold`. A downhill decision's threshold is
// kAlwaysMet, so that a loop that draws the number anyway needs no branch.
// A rule that counts the change of unlike entries on its way hands the counts on for
// the energy bookkeeping: `unlike` the unlike entries among 1..NNEIGH gained, `frac`
// those at the one fractional weight gained; kUncounted when it did not count them.
// A rule that sums the bonds' weights in units (engine/bondweights.h) over the 26
// geometric neighbours hands on `units`, the change of the site's boundary energy when
// its 26 neighbours are read at the lattice's fixed offsets; else kUncounted.
// A rule may know an uphill threshold only within bounds (kWindowed): the attempt is
// then accepted for an acceptance number at most `threshold`, refused for one above
// `window`, and a number in between asks the rule to settle the decision with its exact
// sums (Rule::settle); kNoWindow, which no number meets, when the threshold is exact.
inline constexpr int32_t kUncounted = -2147483647 - 1;
inline constexpr int32_t kNoWindow = -2147483647 - 1;
struct Decision {
  bool uphill;
  int32_t threshold;
  int32_t unlike = kUncounted;
  int32_t frac = 0;
  int32_t units = kUncounted;  // at most 26 bonds of one unit each way: no overflow
  int32_t window = kNoWindow;
};

// Where a site's neighbour-list entries and block rows lie in one padded lattice; a
// block row's lanes run along the lattice's contiguous axis.
struct SiteGeometry {
  std::array<int32_t, 27> off{};    // cell offset of neighbour-list entry n
  std::array<int32_t, 9> rowOff{};  // cell offset of block row r at the site's lane
  uint64_t allowed = 0;             // block bits of entries 1..NNEIGH
  int32_t nneigh = 0;
  // Whether the entries' block bits rise in list order (the contiguous axis is the
  // list's innermost one, k): then a sum over bits in order is one in list order.
  bool bitsInListOrder = false;
};

// The geometry of a lattice whose cell (i, j, k) lies at si i + sj j + sk k (exactly
// one stride is 1).
SiteGeometry siteGeometry(int32_t si, int32_t sj, int32_t sk, int32_t NNEIGH);

// With the weights other than 1 all at folded distance 1 (weight w), the exact change
// is D - F (1 - w): D the unlike entries with qc less those with q0, F the same for
// the fractional ones; its decision is tabled by D, F and whether any fractional
// weight is present. Entries: 0 downhill, 1..NNEIGH uphill with that threshold entry,
// kSum when the 32-bit sums decide.
inline constexpr int kDF = 53;  // D and F in -26..26
inline constexpr int8_t kSum = 127;
using DecisionTable = std::array<int8_t, 2 * kDF * kDF>;

// A bond's weight in units of the boundary energy (low 32 bits, below 2^25) with a
// one at bit 32 when its weight is neither 0 nor 1: a sum of at most 26 such keys
// holds the units in its low 32 bits and the count of fractional weights above them.
using UnitKey = uint64_t;
inline constexpr int kFracCountShift = 32;

// Thresholds of changes below one bond on a grid: entry k is uphillThreshold(k / 1024),
// k = 0..1024. The threshold falls as the change grows, so the entries at grid points
// below and above a change bound its threshold.
inline constexpr int kBelowGridShift = 10;
using BelowGrid = std::array<int32_t, (1 << kBelowGridShift) + 1>;
// The least BETAJ for which the grid bounds a threshold: from there on the thresholds
// of changes a thousandth of a bond apart differ by far more than the error of the
// 32-bit exponential, so they fall in order (and never rise, as they would below 0).
inline constexpr float kGridBetaMin = 0.01f;

// What a run's rules read, made once per run from NQ and the derived quantities.
struct SiteRuleTables {
  int32_t NQ = 0;
  RunState run;  // NNEIGH, MISPAR, DTHETA, BETAJ and the threshold table PTAB
  // Threshold of a plain Potts change d = -26..26 at d + 26: kAlwaysMet for d <= 0.
  std::array<int32_t, 53> byChange{};
  BelowGrid belowGrid{};
  bool weighted = false;   // misorientation weighting in force
  bool bandFrac = false;   // weights other than 1 exactly at folded distances 1..T
  int32_t fracLimit = 0;   // T
  std::array<float, 511> Wsigned{};  // pair weight by a - b + 255 (NQ <= 255)
  std::vector<float> Wwide;          // pair weight by |a - b| (NQ <= 65535)
  DecisionTable oneFrac{};           // the decisions when T is 1
  // The weights of crystal orientations in place of the circle's; set by the engine
  // before prepareSiteRule, which leaves it as it is. Null: the circle.
  std::shared_ptr<const CrystalWeights> crystals;
  // Inert particles (orientation 0) in the lattice; set by the engine, as `crystals`.
  bool particles = false;
  // The units of `bonds` as keys (UnitKey) by b - a + NQ (-NQ..NQ), where the bonds'
  // weights go by |a - b| (withUnits): the summed rule then decides most attempts from
  // them and hands on the energy change too.
  bool withUnits = false;
  std::vector<UnitKey> unitKeysBySign;
};

// The weights the rule of `t` decides with, valid while `t` lives.
inline RunPairWeight runPairWeight(const SiteRuleTables& t) {
  return {t.run.MISPAR, t.run.DTHETA, t.crystals.get(), t.particles};
}
// run holds NNEIGH, MISPAR, DTHETA and BETAJ; the crystal weights and particles are
// those the engine has set on `t`. Makes `bonds` too, the run's bond weights
// (runPairWeight(t)), which the energy bookkeeping reads and the rule's tables copy.
void prepareSiteRule(int32_t NQ, const RunState& run, SiteRuleTables& t, BondWeights& bonds);

// ---- Pair weights of two cells: by the signed table (bytes), the table by distance
// (16 bits) or computed (32 bits). Equal cells weigh 0.
struct ByteWeights {
  const float* Wsigned;
  MC_INLINE float operator()(uint8_t q, uint8_t v) const {
    return Wsigned[255 + static_cast<int32_t>(v) - static_cast<int32_t>(q)];
  }
};
struct WideWeights {
  const float* W;
  MC_INLINE float operator()(uint16_t q, uint16_t v) const {
    // The distance without a branch: a branch on the sign is taken at random here.
    const int32_t d = static_cast<int32_t>(v) - static_cast<int32_t>(q);
    const int32_t sign = d >> 31;
    return W[(d ^ sign) - sign];
  }
};
struct ComputedWeights {
  float MISPAR, DTHETA;
  MC_INLINE float operator()(uint32_t q, uint32_t v) const {
    return pairWeight(static_cast<int32_t>(q), static_cast<int32_t>(v), MISPAR, DTHETA);
  }
};

// Crystal weights from the table of all pairs (16-bit multiples of 2^-15), or computed
// per pair when there is none.
struct CrystalTableWeights {
  const uint16_t* W;
  std::size_t stride;
  MC_INLINE float operator()(uint32_t q, uint32_t v) const {
    return static_cast<float>(W[q * stride + v]) * kWeightUnit;
  }
};
struct CrystalComputedWeights {
  const CrystalWeights* c;
  MC_INLINE float operator()(uint32_t q, uint32_t v) const {
    return (*c)(static_cast<int32_t>(q), static_cast<int32_t>(v));
  }
};

// ---- Thresholds of uphill changes below one bond, a function of the change alone:
// computed each time (shareable), or the last few remembered (one thread's own; a step
// meets the same few values again and again).
struct ComputedThresholds {
  const RunState* run;
  MC_INLINE int32_t operator()(float DELE) const { return uphillThreshold(DELE, *run); }
};
struct RememberedThresholds {
  struct Memo {
    std::array<uint32_t, 256> key;  // float bits of DELE in (0, 1); 0 is never one
    std::array<int32_t, 256> value;
  };
  Memo* memo;
  const RunState* run;
  static void clear(Memo& m) {
    m.key.fill(0);
    m.value.fill(0);
  }
  MC_INLINE int32_t operator()(float DELE) const {
    uint32_t bits;
    std::memcpy(&bits, &DELE, 4);
    const uint32_t slot = (bits * 2654435761u) >> 24;
    if (memo->key[slot] != bits) {
      memo->key[slot] = bits;
      memo->value[slot] = uphillThreshold(DELE, *run);
    }
    return memo->value[slot];
  }
};

// Whether a rule deciding with thresholds `Below` gives windows (Decision::window): they
// spare the sums and a threshold computed each time; where thresholds are remembered
// (one thread's own, the exact engine) they are cheap already, and the loop's test of
// a window costs more than it saves.
template <class Below>
inline constexpr bool kWindowsPay = !std::is_same_v<Below, RememberedThresholds>;

// The Metropolis decision on an energy change summed in 32-bit reals. byWhole[m] is the
// threshold of a change of m whole bonds, kAlwaysMet at m = 0 (SiteRuleTables::byChange
// from its entry of no change): downhill and whole-bond changes read one table, with no
// branch on the outcome; only a change below one bond takes the threshold apart.
template <class Below>
struct SummedDecision {
  const int32_t* byWhole;
  int32_t nneigh;
  Below below;
  MC_INLINE Decision operator()(float DELE) const {
    // A NaN goes below, as a change below one bond would.
    if (__builtin_expect(!(DELE <= 0.0f) && !(DELE >= 1.0f), 0)) return {true, below(DELE)};
    const bool up = DELE > 0.0f;
    return {up, byWhole[up ? std::min(static_cast<int32_t>(DELE), nneigh) : 0]};
  }
};

// ---- The candidate of every built-in rule: the orientation at the drawn entry. A
// candidate equal to the site's orientation is a counted attempt that changes nothing.
struct NeighbourCandidate {
  SiteGeometry g;
  static constexpr bool kLikeCounts = true;
  template <class Cell>
  MC_INLINE Cell candidate(const Cell* site, int32_t n) const {
    return site[g.off[n]];
  }
};

// The plain Potts model (every unlike pair weighs 1): the energies are counts of
// unlike entries, so the change is the like entries of q0 less those of qc.
template <class Cell, bool kVector>
struct PottsRule : NeighbourCandidate {
  std::array<int32_t, 53> byChange;
  MC_INLINE Decision decide(const Cell* site, Cell q0, Cell qc) const {
    Block<Cell, kVector> b;
    b.load(site, g.rowOff);
    const int32_t dele = __builtin_popcountll(b.like(q0) & g.allowed) -
                         __builtin_popcountll(b.like(qc) & g.allowed);
    return {dele > 0, byChange[static_cast<std::size_t>(dele + 26)], dele};
  }
};

// The site energy with q summed in list order in 32-bit reals, from the block bits
// when they rise in list order: `unlike` the unlike entries among 1..NNEIGH, `frac`
// those of them weighing other than exactly 1. Up to the first of `frac` every term is
// 1, so that part of the sum is the whole number of unlike entries before it, exactly;
// the rest is summed term by term.
template <class Cell, class Weights>
MC_INLINE float energyFromBits(const Cell* site, const std::array<int32_t, 9>& rowOff, const Weights& w,
                               Cell q, uint64_t unlike, uint64_t frac) {
  if (frac == 0) return static_cast<float>(__builtin_popcountll(unlike));
  const uint64_t first = frac & (~frac + 1);
  float e = static_cast<float>(__builtin_popcountll(unlike & (first - 1)));
  for (uint64_t bits = unlike & ~(first - 1); bits; bits &= bits - 1)
    e += w(q, blockCellAt(site, rowOff, __builtin_ctzll(bits)));
  return e;
}

// The sum of the fractional weights of an energy, in double (exact for these few
// terms of 24 bits).
template <class Cell, class Weights>
MC_INLINE double fracSum(const Cell* site, const std::array<int32_t, 9>& rowOff, const Weights& w,
                         Cell q, uint64_t frac) {
  double s = 0.0;
  for (uint64_t f = frac; f; f &= f - 1)
    s += static_cast<double>(w(q, blockCellAt(site, rowOff, __builtin_ctzll(f))));
  return s;
}

// How far the exact energy change may lie from the one summed in 32-bit reals: each
// sum has at most 26 terms of at most 1 and partial sums below 32, so it is off by at
// most 26 x 2^-20, and the difference by twice that plus 2^-20 (about 5.2e-5).
inline constexpr double kSumSlack = 1e-3;

// How an exactly known change is decided (see DecisionTable).
inline int8_t decisionOf(double exact, bool anyFrac, int32_t nneigh) {
  if (exact <= -kSumSlack) return 0;
  if (!anyFrac) return exact > 0.0 ? static_cast<int8_t>(std::min(static_cast<int32_t>(exact), nneigh)) : 0;
  const double part = exact - std::floor(exact);
  if (exact >= 1.0 && part >= kSumSlack && part <= 1.0 - kSumSlack)
    return static_cast<int8_t>(std::min(static_cast<int32_t>(exact), nneigh));
  return kSum;
}

// Misorientation weighting where the weights other than 1 sit at the folded distances
// 1..T (8- and 16-bit cells). The change is first taken exactly (in double, from counts
// and the few fractional weights); it decides the outcome as it stands unless it lies
// near 0, below one bond or near a whole number of bonds with some fractional weight
// present. Only there, a few attempts in a hundred, are both energies summed in list
// order in 32-bit reals as the model reads.
template <class Cell, bool kOneFrac, bool kVector, class Weights, class Below>
struct BandRule : NeighbourCandidate {
  Weights w;
  int32_t NQ, fracLimit;
  const int32_t* byWhole;  // as SummedDecision's
  const DecisionTable* table;
  SummedDecision<Below> summed;
  const int32_t* grid;  // SiteRuleTables::belowGrid, or null (kGridBetaMin)
  double oneFracLack;   // with T = 1: 1 less the one fractional weight
  // A change below one bond clear of 0 and 1 by twice the sums' error and more: its
  // threshold lies between the grid's entries around the change widened by kWiden, as
  // in the summed units rule.
  static constexpr double kWiden = 0x1.0p-9;
  MC_INLINE Decision decide(const Cell* site, Cell q0, Cell qc) const {
    Block<Cell, kVector> b;
    b.load(site, g.rowOff);
    const uint64_t allowed = g.allowed;
    const uint64_t like0 = b.like(q0) & allowed;
    const uint64_t likec = b.like(qc) & allowed;
    const uint64_t frac0 = (kOneFrac ? fracMaskOne(b, q0, NQ) : fracMask(b, q0, NQ, fracLimit)) & allowed;
    const uint64_t fracc = (kOneFrac ? fracMaskOne(b, qc, NQ) : fracMask(b, qc, NQ, fracLimit)) & allowed;
    const bool anyFrac = (frac0 | fracc) != 0;
    int8_t decision;
    int32_t D = kUncounted, F = 0;
    double exact = 0.0;
    if (kOneFrac) {
      D = __builtin_popcountll(like0) - __builtin_popcountll(likec);
      F = __builtin_popcountll(fracc) - __builtin_popcountll(frac0);
      decision = (*table)[static_cast<std::size_t>((anyFrac ? kDF * kDF : 0) + (D + 26) * kDF + F + 26)];
    } else {
      // Exact: at most 26 weights of 24 bits below 32.
      const int32_t f0 = __builtin_popcountll(frac0), fc = __builtin_popcountll(fracc);
      exact =
          (static_cast<double>(__builtin_popcountll(allowed & ~likec) - fc) + fracSum(site, g.rowOff, w, qc, fracc)) -
          (static_cast<double>(__builtin_popcountll(allowed & ~like0) - f0) + fracSum(site, g.rowOff, w, q0, frac0));
      decision = decisionOf(exact, anyFrac, g.nneigh);
    }
    if (__builtin_expect(decision != kSum, 1))
      return {decision > 0, byWhole[decision], D, F};
    if (kOneFrac) exact = static_cast<double>(D) - static_cast<double>(F) * oneFracLack;  // as the table's
    if (kWindowsPay<Below> && grid && exact >= kWiden + kSumSlack && exact <= 1.0 - kWiden - kSumSlack) {
      constexpr double kScale = 1 << kBelowGridShift;
      const auto lo = static_cast<std::size_t>((exact - kWiden) * kScale);
      const auto hi = static_cast<std::size_t>((exact + kWiden) * kScale) + 1;
      return {true, grid[hi], D, F, kUncounted, grid[lo]};
    }
    Decision d = sums(site, q0, qc, like0, likec, frac0, fracc);
    d.unlike = D;
    d.frac = F;
    return d;
  }
  // The decision from both energies summed in list order in 32-bit reals.
  MC_INLINE Decision settle(const Cell* site, Cell q0, Cell qc, int32_t) const {
    Block<Cell, kVector> b;
    b.load(site, g.rowOff);
    const uint64_t allowed = g.allowed;
    return sums(site, q0, qc, b.like(q0) & allowed, b.like(qc) & allowed,
                (kOneFrac ? fracMaskOne(b, q0, NQ) : fracMask(b, q0, NQ, fracLimit)) & allowed,
                (kOneFrac ? fracMaskOne(b, qc, NQ) : fracMask(b, qc, NQ, fracLimit)) & allowed);
  }
  MC_INLINE Decision sums(const Cell* site, Cell q0, Cell qc, uint64_t like0, uint64_t likec, uint64_t frac0,
                          uint64_t fracc) const {
    float EOLD, ENEW;
    if (g.bitsInListOrder) {
      EOLD = energyFromBits(site, g.rowOff, w, q0, g.allowed & ~like0, frac0);
      ENEW = energyFromBits(site, g.rowOff, w, qc, g.allowed & ~likec, fracc);
    } else {
      // Both sums in one loop, as two independent chains.
      EOLD = 0.0f;
      ENEW = 0.0f;
      for (int n = 1; n <= g.nneigh; ++n) {
        const Cell v = site[g.off[n]];
        EOLD += w(q0, v);
        ENEW += w(qc, v);
      }
    }
    return summed(ENEW - EOLD);
  }
};

// Whether every decision of a rule carries its counts (Decision::unlike): a loop may
// then leave out the counting made apart.
template <class Rule>
inline constexpr bool kCountsChange = false;
template <class Cell, bool kVector>
inline constexpr bool kCountsChange<PottsRule<Cell, kVector>> = true;
template <class Cell, bool kVector, class Weights, class Below>
inline constexpr bool kCountsChange<BandRule<Cell, true, kVector, Weights, Below>> = true;

// Misorientation weighting in any pattern: both energies summed in list order, as
// two independent chains.
template <class Cell, class Weights, class Below>
struct SummedEnergiesRule : NeighbourCandidate {
  Weights w;
  SummedDecision<Below> summed;
  MC_INLINE Decision decide(const Cell* site, Cell q0, Cell qc) const {
    float e0 = 0.0f, ec = 0.0f;
    for (int n = 1; n <= g.nneigh; ++n) {
      const Cell v = site[g.off[n]];
      e0 += w(q0, v);
      ec += w(qc, v);
    }
    return summed(ec - e0);
  }
};

// ---- Inert particles, orientation 0: a particle site never changes and a particle is
// never a candidate; such an attempt is rejected (an uphill decision no acceptance
// number meets) and counts as no success. Otherwise the inner rule decides, its
// weights giving a particle neighbour 1.
inline constexpr int32_t kNeverMet = -1;

template <class Inner>
struct ParticleRule : Inner {
  static constexpr bool kLikeCounts = Inner::kLikeCounts;
  template <class Cell>
  MC_INLINE Cell candidate(const Cell* site, int32_t n) const {
    const Cell v = site[this->g.off[n]];
    // A particle site gets a candidate other than itself, so that decide rejects it.
    return (v | *site) == 0 ? Cell{1} : v;
  }
  template <class Cell>
  MC_INLINE Decision decide(const Cell* site, Cell q0, Cell qc) const {
    if (q0 == 0 || qc == 0) return {true, kNeverMet};
    return Inner::decide(site, q0, qc);
  }
};

// The circle's pair weights with a particle neighbour (0) weighing 1.
template <class Weights>
struct ParticleWeights {
  Weights w;
  template <class Cell>
  MC_INLINE float operator()(Cell q, Cell v) const {
    return v == 0 ? 1.0f : w(q, v);
  }
};

// The same decisions with 26 neighbours, and beside them the change of the site's
// boundary energy in units over its 26 geometric neighbours, for the bookkeeping. The
// units come from one table of keys by signed difference (SiteRuleTables::
// unitKeysBySign; the row of q starts at zero - q, so a neighbour v reads its key at
// row[v], with no distance to take). Each bond's units are its 32-bit weight rounded
// once to 2^-24, so the change in units lies within 52 x 2^-25 of the exact change of
// the weights, and the change summed in 32-bit reals within kSumSlack of it: where the
// units put the change clearly below 0, or at least one bond and clearly between two
// whole numbers, they decide as the sums would. With no fractional weight at all both
// sums are whole numbers, exactly the units' count. A change below one bond and clear
// of 0 and 1 is uphill, its threshold between the grid's entries around it
// (SiteRuleTables::belowGrid): a window, which only the acceptance numbers within it
// settle with the sums. Only the rest, near 0, near 1 or near a whole number, sums
// both energies in list order in 32-bit reals at once.
template <class Cell, class Weights, class Below>
struct SummedUnitsRule : NeighbourCandidate {
  const UnitKey* zero;  // the key of difference 0
  Weights w;
  SummedDecision<Below> summed;
  const int32_t* grid;  // SiteRuleTables::belowGrid, or null (kGridBetaMin)
  static constexpr int32_t kSlackUnits = int32_t{1} << (kEnergyFractionBits - 10);  // below kSumSlack
  static constexpr int32_t kBondMask = (int32_t{1} << kEnergyFractionBits) - 1;
  MC_INLINE Decision decide(const Cell* site, Cell q0, Cell qc) const {
    const UnitKey* r0 = zero - q0;
    const UnitKey* rc = zero - qc;
    // Held as pointers: else each read becomes zero[v - q], a subtraction a neighbour.
    asm("" : "+r"(r0), "+r"(rc));
    // Integer sums in any order: the 26 neighbours read row by row of the block, three
    // cells a row at fixed displacements, the site itself left out.
    UnitKey s0 = 0, sc = 0;
#pragma GCC unroll 9
    for (int r = 0; r < 9; ++r) {
      const Cell* row = site + g.rowOff[r] - 1;
#pragma GCC unroll 3
      for (int lane = 0; lane < 3; ++lane) {
        if (r == 4 && lane == 1) continue;
        const Cell v = row[lane];
        s0 += r0[v];
        sc += rc[v];
      }
    }
    const int32_t units = static_cast<int32_t>(static_cast<uint32_t>(sc) - static_cast<uint32_t>(s0));
    const bool anyFrac = ((s0 | sc) >> kFracCountShift) != 0;
    const int32_t part = units & kBondMask;
    // Decided by the units alone: downhill, or at least one whole bond; one table read
    // and no branch on which.
    const bool down = units <= -kSlackUnits || (!anyFrac && units <= 0);
    const bool up = (!anyFrac && units > 0) || (units >= (int32_t{1} << kEnergyFractionBits) && part >= kSlackUnits &&
                                                 part <= kBondMask + 1 - kSlackUnits);
    if (__builtin_expect(down | up, 1))
      return {up, summed.byWhole[up ? std::min(units >> kEnergyFractionBits, summed.nneigh) : 0], kUncounted, 0,
              units};
    // Below one bond: the change lies within kSlackUnits of the units', so within twice
    // that it stays clear of the grid points taken around it (by more than a thousandth
    // of a bond, hundreds of steps of the threshold's 32-bit real).
    constexpr int32_t kWiden = 2 * kSlackUnits, kShift = kEnergyFractionBits - kBelowGridShift;
    if (kWindowsPay<Below> && grid && units >= kWiden + kSlackUnits && units <= kBondMask + 1 - kWiden - kSlackUnits)
      return {true, grid[((units + kWiden) >> kShift) + 1], kUncounted, 0, units, grid[(units - kWiden) >> kShift]};
    return settle(site, q0, qc, units);
  }
  // The decision from both energies summed in list order in 32-bit reals.
  MC_INLINE Decision settle(const Cell* site, Cell q0, Cell qc, int32_t units) const {
    float e0 = 0.0f, ec = 0.0f;
    for (int n = 1; n <= kMaxNeighbours; ++n) {
      const Cell v = site[g.off[n]];
      e0 += w(q0, v);
      ec += w(qc, v);
    }
    Decision d = summed(ec - e0);
    d.units = units;
    return d;
  }
};

// The crystal weights' table with 26 neighbours: the decision of the summed rule on
// CrystalTableWeights, and beside it the change of the site's bond units, the table's
// codes being whole numbers of kWeightUnit (a code W is W x 2^(kEnergyFractionBits - 15)
// units, engine/bondweights.h). Every partial sum of such weights is a multiple of
// 2^-15 below 32, which a 32-bit real holds exactly, so both energies summed in list
// order are exact and their difference is the difference of the codes times 2^-15: one
// integer sum in any order gives the same real, without a chain of real additions.
template <class Cell, class Below>
struct CrystalUnitsRule : NeighbourCandidate {
  const uint16_t* W;
  std::size_t stride;
  SummedDecision<Below> summed;
  MC_INLINE Decision decide(const Cell* site, Cell q0, Cell qc) const {
    const uint16_t* r0 = W + static_cast<std::size_t>(q0) * stride;
    const uint16_t* rc = W + static_cast<std::size_t>(qc) * stride;
    int32_t codes = 0;
    for (int n = 1; n <= kMaxNeighbours; ++n) {
      const Cell v = site[g.off[n]];
      codes += int32_t{rc[v]} - int32_t{r0[v]};
    }
    // At most 26 codes of at most 2^15 each way: exact in 32-bit reals.
    Decision d = summed(static_cast<float>(codes) * kWeightUnit);
    d.units = codes * (int32_t{1} << (kEnergyFractionBits - 15));
    return d;
  }
};

// Whether a rule's decisions may hold a window (Decision::window), which settle(site,
// q0, qc, units) closes.
template <class Rule>
inline constexpr bool kWindowed = false;
template <class Cell, class Weights, class Below>
inline constexpr bool kWindowed<SummedUnitsRule<Cell, Weights, Below>> = kWindowsPay<Below>;
template <class Cell, bool kOneFrac, bool kVector, class Weights, class Below>
inline constexpr bool kWindowed<BandRule<Cell, kOneFrac, kVector, Weights, Below>> = kWindowsPay<Below>;

// Whether every decision of a rule carries the energy change in units.
template <class Rule>
inline constexpr bool kSumsUnits = false;
template <class Cell, class Weights, class Below>
inline constexpr bool kSumsUnits<SummedUnitsRule<Cell, Weights, Below>> = true;
template <class Cell, class Below>
inline constexpr bool kSumsUnits<CrystalUnitsRule<Cell, Below>> = true;

// The widest band of fractional weights the band rule takes: beyond it the many
// fractional terms and the sums near the decision bounds cost more than summing both
// energies outright (at NQ 1000 and MISPAR 15, a band of 41, the summed rule is about
// 1.4 times as fast in the exact engine and 1.1 times in the parallel one).
inline constexpr int32_t kBandLimit = 8;

// The rules of a run with particles: the plain Potts model, or both energies summed
// (the circle's weights or the crystal weights, whose table weighs a particle 1).
template <class Cell, bool kVector, class Below, class Loop>
MC_INLINE auto selectParticleRule(const SiteRuleTables& t, const NeighbourCandidate& base, Below below,
                                  Loop& loop) {
  if (!t.weighted) return loop(ParticleRule<PottsRule<Cell, kVector>>{{base, t.byChange}});
  const SummedDecision<Below> summed{t.byChange.data() + 26, base.g.nneigh, below};
  if (t.crystals) {
    if (const uint16_t* W = t.crystals->table(); W && !std::is_same_v<Cell, uint32_t>)
      return loop(ParticleRule<SummedEnergiesRule<Cell, CrystalTableWeights, Below>>{
          {base, {W, t.crystals->stride()}, summed}});
    return loop(
        ParticleRule<SummedEnergiesRule<Cell, CrystalComputedWeights, Below>>{{base, {t.crystals.get()}, summed}});
  }
  if constexpr (std::is_same_v<Cell, uint32_t>) {
    using W = ParticleWeights<ComputedWeights>;
    return loop(ParticleRule<SummedEnergiesRule<Cell, W, Below>>{{base, W{{t.run.MISPAR, t.run.DTHETA}}, summed}});
  } else {
    using Inner = std::conditional_t<std::is_same_v<Cell, uint8_t>, ByteWeights, WideWeights>;
    using W = ParticleWeights<Inner>;
    const Inner w{std::is_same_v<Cell, uint8_t> ? t.Wsigned.data() : t.Wwide.data()};
    return loop(ParticleRule<SummedEnergiesRule<Cell, W, Below>>{{base, W{w}, summed}});
  }
}

// Calls loop(rule) with the rule of the run for cells of type Cell on a lattice of
// geometry g, and returns its result; `below` gives the thresholds below one bond.
// A new rule type is chosen here, in one line.
template <class Cell, bool kVector, class Below, class Loop>
MC_INLINE auto selectSiteRule(const SiteRuleTables& t, const SiteGeometry& g, Below below, Loop&& loop) {
  const NeighbourCandidate base{g};
  if (t.particles) return selectParticleRule<Cell, kVector>(t, base, below, loop);
  if (!t.weighted) return loop(PottsRule<Cell, kVector>{base, t.byChange});
  const SummedDecision<Below> summed{t.byChange.data() + 26, g.nneigh, below};
  if (t.crystals) {
    if (const uint16_t* W = t.crystals->table(); W && !std::is_same_v<Cell, uint32_t>) {
      if (g.nneigh == kMaxNeighbours)
        return loop(CrystalUnitsRule<Cell, Below>{base, W, t.crystals->stride(), summed});
      return loop(SummedEnergiesRule<Cell, CrystalTableWeights, Below>{base, {W, t.crystals->stride()}, summed});
    }
    return loop(SummedEnergiesRule<Cell, CrystalComputedWeights, Below>{base, {t.crystals.get()}, summed});
  }
  if constexpr (std::is_same_v<Cell, uint32_t>) {
    return loop(SummedEnergiesRule<Cell, ComputedWeights, Below>{base, {t.run.MISPAR, t.run.DTHETA}, summed});
  } else {
    using Weights = std::conditional_t<std::is_same_v<Cell, uint8_t>, ByteWeights, WideWeights>;
    const Weights w{std::is_same_v<Cell, uint8_t> ? t.Wsigned.data() : t.Wwide.data()};
    const int32_t* grid = t.run.BETAJ >= kGridBetaMin ? t.belowGrid.data() : nullptr;
    const double oneFracLack = 1.0 - static_cast<double>(t.Wwide.size() > 1 ? t.Wwide[1] : 1.0f);
    if (t.bandFrac && t.fracLimit == 1)
      return loop(BandRule<Cell, true, kVector, Weights, Below>{base, w, t.NQ, t.fracLimit, t.byChange.data() + 26,
                                                                &t.oneFrac, summed, grid, oneFracLack});
    if (t.bandFrac && t.fracLimit <= kBandLimit)
      return loop(BandRule<Cell, false, kVector, Weights, Below>{base, w, t.NQ, t.fracLimit, t.byChange.data() + 26,
                                                                 &t.oneFrac, summed, grid, oneFracLack});
    if (t.withUnits && g.nneigh == kMaxNeighbours)
      return loop(SummedUnitsRule<Cell, Weights, Below>{base, t.unitKeysBySign.data() + t.NQ, w, summed, grid});
    return loop(SummedEnergiesRule<Cell, Weights, Below>{base, w, summed});
  }
}

}  // namespace mc
