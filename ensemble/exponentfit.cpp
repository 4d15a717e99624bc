/*
 * Fits a straight line to ln DAVG against ln MCSTEP in separate passes: means, then slope, then
 * residuals for the slope's error.
 */
#include "ensemble/exponentfit.h"

#include <cmath>
#include <limits>

namespace mc {

// For 7 steps this gives 4..7.
FitWindow laterHalf(int32_t steps) { return {(steps + 1) / 2, steps}; }

std::optional<ExponentFit> fitExponent(std::span<const GrowthRecord> growth, FitWindow window) {
  double sx = 0, sy = 0;
  int32_t m = 0;
  // Every pass uses this same test, so the sums and m cover the same points and no logarithm is
  // taken of zero or less.
  auto usable = [&](const GrowthRecord& g) {
    return g.MCSTEP >= window.first && g.MCSTEP <= window.last && g.MCSTEP > 0 && g.DAVG > 0.0;
  };
  for (const auto& g : growth)
    if (usable(g)) {
      sx += std::log(static_cast<double>(g.MCSTEP));
      sy += std::log(g.DAVG);
      ++m;
    }
  if (m < 2) return std::nullopt;
  const double mx = sx / m, my = sy / m;
  double sxx = 0, sxy = 0;
  for (const auto& g : growth)
    if (usable(g)) {
      const double dx = std::log(static_cast<double>(g.MCSTEP)) - mx;
      sxx += dx * dx;
      sxy += dx * (std::log(g.DAVG) - my);
    }
  // All usable points at one step would leave the slope undefined.
  if (!(sxx > 0)) return std::nullopt;
  ExponentFit fit;
  fit.points = m;
  fit.n = sxy / sxx;
  fit.logC = my - fit.n * mx;
  if (m > 2) {
    double ssr = 0;
    for (const auto& g : growth)
      if (usable(g)) {
        const double r = std::log(g.DAVG) - (fit.logC + fit.n * std::log(static_cast<double>(g.MCSTEP)));
        ssr += r * r;
      }
    // The divisor is m - 2 because slope and offset were both taken from the data.
    fit.se = std::sqrt(ssr / (m - 2) / sxx);
  } else {
    fit.se = std::numeric_limits<double>::quiet_NaN();
  }
  return fit;
}

}  // namespace mc
