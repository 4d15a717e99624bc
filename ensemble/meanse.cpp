#include "ensemble/meanse.h"

#include <cmath>
#include <limits>

namespace mc {

MeanSe meanAndSe(std::span<const double> values) {
  const std::size_t n = values.size();
  if (n == 0) return {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
  // Equal values (a model curve beside the counts, an empty class) give their value and
  // an error of exactly 0, not the rounding left over from summing them.
  bool equal = true;
  for (double v : values) equal = equal && v == values[0];
  if (equal) return {values[0], n == 1 ? std::numeric_limits<double>::quiet_NaN() : 0.0};
  double sum = 0.0;
  for (double v : values) sum += v;
  const double mean = sum / static_cast<double>(n);
  if (n == 1) return {mean, std::numeric_limits<double>::quiet_NaN()};
  // Two passes: the deviations are small against the values (sizes near 100 um).
  double ss = 0.0;
  for (double v : values) ss += (v - mean) * (v - mean);
  const double sd = std::sqrt(ss / static_cast<double>(n - 1));
  return {mean, sd / std::sqrt(static_cast<double>(n))};
}

}  // namespace mc
