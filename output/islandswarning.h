// The warning of a run whose 3-D grain statistics are dominated by thermal islands:
// grains of a single site, which boundaries throw off above the roughening temperature.
// A warning, not a refusal; a run gives it at most once, at its first such output step.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace mc {

// The single-site fraction above which the statistics count islands more than grains.
inline constexpr double kIslandsFractionLimit = 0.25;

// The one-line warning for an output step whose single-site fraction (grains of one
// site over all grains) exceeds the limit, at the run's kT/J; nothing otherwise (a NaN
// fraction, of a step without grains, included).
std::optional<std::string> islandsWarning(int32_t step, double singleSiteFraction, double kT);

}  // namespace mc
