/*
 * Fits a line to log DAVG against log MCSTEP over the later half of the samples, gathering its
 * sums in one pass; growthExponent returns just the slope of that same fit.
 */
#include "app/growthfit.h"

#include <algorithm>
#include <cmath>

namespace mc {

std::optional<GrowthFit> fitGrowth(std::span<const GrowthSample> samples) {
  const std::size_t n = samples.size();
  if (n < 2) return std::nullopt;
  // With n = 5 this gives index 2 and with n = 4 index 1, so the half includes the middle sample.
  const std::size_t first = (n + 1) / 2 - 1;  // sample ceil(N/2), counted from 0
  double sx = 0, sy = 0, sxx = 0, sxy = 0, syy = 0;
  int used = 0;
  GrowthFit fit;
  for (std::size_t s = first; s < n; ++s) {
    // The negated comparison also drops a NaN size, which would otherwise spoil the sums.
    if (samples[s].MCSTEP <= 0 || !(samples[s].DAVG > 0.0f)) continue;
    const double x = std::log(static_cast<double>(samples[s].MCSTEP));
    const double y = std::log(static_cast<double>(samples[s].DAVG));
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
    syy += y * y;
    if (used == 0) fit.fromStep = samples[s].MCSTEP;
    fit.toStep = samples[s].MCSTEP;
    ++used;
  }
  if (used < 2) return std::nullopt;
  const double den = used * sxx - sx * sx;
  // All usable samples at one step: no slope to speak of.
  if (!(std::fabs(den) > 1e-12 * std::max(1.0, used * sxx))) return std::nullopt;
  fit.n = (used * sxy - sx * sy) / den;
  fit.logC = (sy - fit.n * sx) / used;
  fit.samples = used;
  // Residual sum of squares over (m - 2) degrees of freedom, against the spread of log t.
  if (used > 2) {
    const double mx = sx / used, my = sy / used;
    const double Sxx = sxx - used * mx * mx;
    const double Syy = syy - used * my * my;
    const double Sxy = sxy - used * mx * my;
    // For points almost on a line, rounding can push the difference just below zero; the clamp
    // keeps sqrt from giving NaN.
    const double rss = std::max(0.0, Syy - fit.n * Sxy);
    fit.nError = Sxx > 0 ? std::sqrt(rss / (used - 2) / Sxx) : std::nan("");
  } else {
    fit.nError = std::nan("");
  }
  return fit;
}

std::optional<double> growthExponent(std::span<const GrowthSample> samples) {
  const auto fit = fitGrowth(samples);
  if (!fit) return std::nullopt;
  return fit->n;
}

}  // namespace mc
