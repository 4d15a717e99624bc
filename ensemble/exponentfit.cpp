/*
 * Fits a straight line to logarithms in passes over the same samples: the first counts the usable
 * ones and finds the means, the second sums deviations from those means, and a third, run for more
 * than two points, sums the residuals. Both fitExponent overloads forward to one template, so
 * double and float sizes are treated alike.
 */
#include "ensemble/exponentfit.h"

#include <cmath>
#include <limits>

namespace mc {

FitWindow laterHalf(int32_t steps) { return {(steps + 1) / 2, steps}; }

// With five samples the index is (5 + 1) / 2 - 1 = 2, the third one. The window 0..0 of the empty
// case admits no step, since the fit also wants MCSTEP above 0.
FitWindow laterHalf(std::span<const GrowthSample> samples) {
  if (samples.empty()) return {};
  return {samples[(samples.size() + 1) / 2 - 1].MCSTEP, samples.back().MCSTEP};
}

namespace {

// The fit of either record: both give a step and a size, the size read as a double.
template <class Sample>
std::optional<ExponentFit> fitLine(std::span<const Sample> growth, FitWindow window) {
  double sx = 0, sy = 0;
  int32_t m = 0;
  ExponentFit fit;
  auto usable = [&](const Sample& g) {
    return g.MCSTEP >= window.first && g.MCSTEP <= window.last && g.MCSTEP > 0 && g.DAVG > 0.0;
  };
  auto lnD = [](const Sample& g) { return std::log(static_cast<double>(g.DAVG)); };
  for (const auto& g : growth)
    if (usable(g)) {
      sx += std::log(static_cast<double>(g.MCSTEP));
      sy += lnD(g);
      if (m == 0) fit.fromStep = g.MCSTEP;
      fit.toStep = g.MCSTEP;
      ++m;
    }
  if (m < 2) return std::nullopt;
  const double mx = sx / m, my = sy / m;
  double sxx = 0, sxy = 0;
  for (const auto& g : growth)
    if (usable(g)) {
      const double dx = std::log(static_cast<double>(g.MCSTEP)) - mx;
      sxx += dx * dx;
      sxy += dx * (lnD(g) - my);
    }
  // Zero when the usable samples share one step; the negated test refuses NaN as well.
  if (!(sxx > 0)) return std::nullopt;
  fit.points = m;
  fit.n = sxy / sxx;
  fit.logC = my - fit.n * mx;
  if (m > 2) {
    double ssr = 0;
    for (const auto& g : growth)
      if (usable(g)) {
        const double r = lnD(g) - (fit.logC + fit.n * std::log(static_cast<double>(g.MCSTEP)));
        ssr += r * r;
      }
    // The divisor is m - 2 because slope and intercept are both taken from the data.
    fit.se = std::sqrt(ssr / (m - 2) / sxx);
  } else {
    fit.se = std::numeric_limits<double>::quiet_NaN();
  }
  return fit;
}

}  // namespace

std::optional<ExponentFit> fitExponent(std::span<const GrowthRecord> growth, FitWindow window) {
  return fitLine(growth, window);
}

std::optional<ExponentFit> fitExponent(std::span<const GrowthSample> growth, FitWindow window) {
  return fitLine(growth, window);
}

}  // namespace mc
