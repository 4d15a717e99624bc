#include "grains/hillert.h"

#include <algorithm>
#include <cmath>

namespace mc {

namespace {

// Hillert's density in u = R / R_critical, beta = 3: (2e)^3 3u / (2 - u)^5 exp(-6 / (2 - u)).
double densityU(double u) {
  if (u <= 0.0 || u >= 2.0) return 0.0;
  const double twoE = 2.0 * std::exp(1.0);
  const double w = 2.0 - u;
  return twoE * twoE * twoE * 3.0 * u / (w * w * w * w * w) * std::exp(-6.0 / w);
}

}  // namespace

double hillertDensity(double r) { return kHillertMeanU * densityU(kHillertMeanU * r); }

double hillertFraction(double lo, double hi) {
  lo = std::max(lo, 0.0);
  hi = std::min(hi, 2.0 / kHillertMeanU);
  if (!(hi > lo)) return 0.0;
  // Simpson's rule; the density is smooth on the class and vanishes with all its
  // derivatives at the upper end.
  const int n = 256;
  const double h = (hi - lo) / n;
  double s = hillertDensity(lo) + hillertDensity(hi);
  for (int i = 1; i < n; ++i) s += (i % 2 ? 4.0 : 2.0) * hillertDensity(lo + i * h);
  return s * h / 3.0;
}

}  // namespace mc
