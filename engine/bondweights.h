// The weight of a bond between two sites in the fixed point of the boundary energy:
// each weight rounded once to a whole number of units of 2^-24 J, so that a sum of
// weights is an exact integer, the same in any order and on any number of threads.
// Invariant: every reader of the energy (the engines' bookkeeping, the full recount)
// takes a bond's weight from bondUnits, through BondWeights, and bondUnits from the
// run's pair weight (engine/runpairweight.h), the one its site rule decides with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/runpairweight.h"

namespace mc {

// The largest box (2048^3 sites, 13 bonds a site) sums to below 2^61 units.
inline constexpr int kEnergyFractionBits = 24;
inline constexpr int64_t kEnergyUnit = int64_t{1} << kEnergyFractionBits;  // one bond of weight 1

// The weight of a bond between orientations a and b in units (0 when a == b). Crystal
// weights, multiples of 2^-15, come out exact.
int32_t bondUnits(int32_t a, int32_t b, const RunPairWeight& w);

// The weights of one run, tabled by |a - b| where NQ allows.
struct BondWeights {
  bool weighted = false;  // misorientation weighting in force; else every unlike bond is one unit
  RunPairWeight pair;     // the run's weights; the crystal weights are not owned
  // Units of |a - b| = 0..NQ - 1 (weighted on the circle, NQ <= 65535): when it holds
  // NQ entries it is the weight of every pair in 1..NQ, and the site rule's tables copy
  // it. A particle's bond (with particles, a or b 0) is not among them.
  std::vector<int32_t> byDistance;
  // The weights other than one unit lie exactly at the folded distances 1..bandLimit
  // (folded: min(d, NQ - d)); fracByDistance holds the weight less one unit by |a - b|.
  // Never with crystal weights or particles, whose weights no distance gives.
  bool band = false;
  int32_t bandLimit = 0;
  int32_t NQ = 0;
  std::vector<int32_t> fracByDistance;
  // Every weight other than one unit is the same, that of the distance 1 (or there is
  // none): the change of a site's energy is then the unlike bonds gained times a unit
  // plus the fractional ones gained times oneFracUnits (the weight less one unit).
  // Weighted, never with crystal weights or particles.
  bool oneFrac = true;
  int32_t oneFracUnits = 0;

  int32_t operator()(int32_t a, int32_t b) const {
    if (a == b) return 0;
    if (!weighted) return static_cast<int32_t>(kEnergyUnit);
    // A crystal weight is a whole number of 2^-15: in units it is that number shifted,
    // exactly what bondUnits rounds it to.
    if (pair.crystals) return int32_t{pair.crystals->weightCode(a, b)} << (kEnergyFractionBits - 15);
    if (!(pair.particles && (a == 0 || b == 0))) {
      const int64_t d = a > b ? int64_t{a} - b : int64_t{b} - a;
      if (d < static_cast<int64_t>(byDistance.size())) return byDistance[static_cast<std::size_t>(d)];
    }
    return bondUnits(a, b, pair);
  }
};

// The weights of a run of NQ orientations and the pair weight of its site rule.
// The crystal weights' unit, which BondWeights shifts into the energy's.
static_assert(kWeightUnit == 0x1.0p-15f && kEnergyFractionBits >= 15);

BondWeights makeBondWeights(int32_t NQ, const RunPairWeight& pair);

// The energy in units written in J, exactly: the whole part and as many decimals as
// the fraction needs ("1234", "17.5", "-0.25").
std::string energyText(int64_t units);

// The energy in J as a double (exact below 2^29 J).
inline double energyInJ(int64_t units) { return static_cast<double>(units) / static_cast<double>(kEnergyUnit); }

}  // namespace mc
