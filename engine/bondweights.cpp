#include "engine/bondweights.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/pairweight.h"

namespace mc {

int32_t bondUnits(int32_t a, int32_t b, float MISPAR, float DTHETA) {
  const double w = static_cast<double>(pairWeight(a, b, MISPAR, DTHETA));
  return static_cast<int32_t>(std::llround(w * static_cast<double>(kEnergyUnit)));
}

BondWeights makeBondWeights(int32_t NQ, float MISPAR, float DTHETA) {
  BondWeights w;
  w.weighted = !(MISPAR < kMisparOff);
  w.MISPAR = MISPAR;
  w.DTHETA = DTHETA;
  w.NQ = NQ;
  if (!w.weighted || NQ < 1 || NQ > 65535) return w;
  w.byDistance.assign(static_cast<std::size_t>(NQ), 0);
  for (int32_t d = 1; d < NQ; ++d) w.byDistance[static_cast<std::size_t>(d)] = bondUnits(1, 1 + d, MISPAR, DTHETA);
  // The band of weights other than one unit, by folded distance.
  auto fold = [&](int32_t d) { return std::min(d, NQ - d); };
  int32_t limit = 0;
  for (int32_t d = 1; d < NQ; ++d)
    if (w.byDistance[static_cast<std::size_t>(d)] != kEnergyUnit) limit = std::max(limit, fold(d));
  bool band = true;
  for (int32_t d = 1; d < NQ && band; ++d)
    band = (w.byDistance[static_cast<std::size_t>(d)] != kEnergyUnit) == (fold(d) <= limit);
  w.band = band;
  w.bandLimit = limit;
  const int32_t near = NQ >= 2 ? w.byDistance[1] : static_cast<int32_t>(kEnergyUnit);
  w.oneFrac = band && limit <= 1 && (NQ < 2 || w.byDistance[static_cast<std::size_t>(NQ - 1)] == near);
  w.oneFracUnits = w.oneFrac ? near - static_cast<int32_t>(kEnergyUnit) : 0;
  if (band) {
    // Every distance two 16-bit cells can lie apart, so that a cell outside 1..NQ
    // reads a weight (if not the right one) instead of beyond the table.
    w.fracByDistance.assign(65536, 0);
    for (int32_t d = 1; d < NQ; ++d)
      w.fracByDistance[static_cast<std::size_t>(d)] =
          w.byDistance[static_cast<std::size_t>(d)] - static_cast<int32_t>(kEnergyUnit);
  }
  return w;
}

std::string energyText(int64_t units) {
  const uint64_t u = units < 0 ? ~static_cast<uint64_t>(units) + 1 : static_cast<uint64_t>(units);
  char text[64];
  int n = std::snprintf(text, sizeof text, "%s%llu", units < 0 ? "-" : "",
                        static_cast<unsigned long long>(u >> kEnergyFractionBits));
  uint64_t frac = u & static_cast<uint64_t>(kEnergyUnit - 1);
  if (frac != 0) {
    // Each decimal of a binary fraction of 24 bits comes out exactly: 24 at most.
    text[n++] = '.';
    while (frac != 0) {
      frac *= 10;
      text[n++] = static_cast<char>('0' + (frac >> kEnergyFractionBits));
      frac &= static_cast<uint64_t>(kEnergyUnit - 1);
    }
  }
  return std::string(text, static_cast<std::size_t>(n));
}

}  // namespace mc
