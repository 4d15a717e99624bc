/*
 * Turns a step's share of single-site grains into a line of warning, or into nothing up to the
 * limit.
 */
#include "output/islandswarning.h"

#include <charconv>

#include "model/reducedtemperature.h"

namespace mc {

std::optional<std::string> islandsWarning(int32_t step, double singleSiteFraction, double kT) {
  // Written as a negation because a NaN compares false and so returns here too; exactly 0.25 gives
  // no warning.
  if (!(singleSiteFraction > kIslandsFractionLimit)) return std::nullopt;
  char fraction[32];
  const auto r = std::to_chars(fraction, fraction + sizeof fraction, singleSiteFraction,
                               std::chars_format::fixed, 3);
  return "warning: at step " + std::to_string(step) + ", " + std::string(fraction, r.ptr) +
         " of the grains are single sites (more than 0.25), at kT/J = " + reducedTemperatureText(kT) +
         ": islands dominate the grain statistics (--kT 0.5 to 1 keeps thermal islands few)";
}

}  // namespace mc
