// The weight of a bond between two sites in the fixed point of the boundary energy:
// each weight rounded once to a whole number of units of 2^-24 J, so that a sum of
// weights is an exact integer, the same in any order and on any number of threads.
// Invariant: every reader of the energy (the engines' bookkeeping, the full recount)
// takes a bond's weight from bondUnits, through BondWeights.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mc {

// The largest box (2048^3 sites, 13 bonds a site) sums to below 2^61 units.
inline constexpr int kEnergyFractionBits = 24;
inline constexpr int64_t kEnergyUnit = int64_t{1} << kEnergyFractionBits;  // one bond of weight 1

// The weight of a bond between orientations a and b in units (0 when a == b).
int32_t bondUnits(int32_t a, int32_t b, float MISPAR, float DTHETA);

// The weights of one run, tabled by |a - b| where NQ allows.
struct BondWeights {
  bool weighted = false;  // misorientation weighting in force; else every unlike bond is one unit
  float MISPAR = 0.0f, DTHETA = 0.0f;
  // Units of |a - b| = 0..NQ - 1 (weighted, NQ <= 65535): when it holds NQ entries it
  // is the weight of every pair in 1..NQ, and the site rule's tables copy it.
  std::vector<int32_t> byDistance;
  // The weights other than one unit lie exactly at the folded distances 1..bandLimit
  // (folded: min(d, NQ - d)); fracByDistance holds the weight less one unit by |a - b|.
  bool band = false;
  int32_t bandLimit = 0;
  int32_t NQ = 0;
  std::vector<int32_t> fracByDistance;
  // Every weight other than one unit is the same, that of the distance 1 (or there is
  // none): the change of a site's energy is then the unlike bonds gained times a unit
  // plus the fractional ones gained times oneFracUnits (the weight less one unit).
  bool oneFrac = true;
  int32_t oneFracUnits = 0;

  int32_t operator()(int32_t a, int32_t b) const {
    if (a == b) return 0;
    if (!weighted) return static_cast<int32_t>(kEnergyUnit);
    const int64_t d = a > b ? int64_t{a} - b : int64_t{b} - a;
    if (d < static_cast<int64_t>(byDistance.size())) return byDistance[static_cast<std::size_t>(d)];
    return bondUnits(a, b, MISPAR, DTHETA);
  }
};

BondWeights makeBondWeights(int32_t NQ, float MISPAR, float DTHETA);

// The energy in units written in J, exactly: the whole part and as many decimals as
// the fraction needs ("1234", "17.5", "-0.25").
std::string energyText(int64_t units);

// The energy in J as a double (exact below 2^29 J).
inline double energyInJ(int64_t units) { return static_cast<double>(units) / static_cast<double>(kEnergyUnit); }

}  // namespace mc
