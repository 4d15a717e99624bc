// Hillert's steady-state grain size distribution of normal grain growth in three
// dimensions, in terms of the reduced radius r = R / <R>: it vanishes above
// r = 2 / <u>, where <u> = 8 / 9 is the mean of u = R / R_critical. The density
// integrates to 1 and has mean 1.
#pragma once

namespace mc {

inline constexpr double kHillertMeanU = 8.0 / 9.0;

// The probability density at r = R / <R>.
double hillertDensity(double r);
// The probability of r in [lo, hi].
double hillertFraction(double lo, double hi);

}  // namespace mc
