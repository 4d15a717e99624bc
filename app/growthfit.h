// The growth exponent n of normal grain growth, D ~ t^n: a least-squares line through
// log D against log t over the later half of the steps recorded so far, where the
// transient of the random start has died away.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace mc {

struct GrowthSample {
  int32_t MCSTEP = 0;
  float DAVG = 0.0f;
};

// log D = logC + n log t, fitted over the samples from fromStep to toStep.
struct GrowthFit {
  double n = 0.0;
  double logC = 0.0;
  // The standard error of n from the scatter about the line; NaN with only two samples.
  double nError = 0.0;
  int32_t fromStep = 0, toStep = 0;
  int32_t samples = 0;  // used in the fit
};

// The line over samples ceil(N/2)..N (counted from 1) of the N given, in step order.
// Samples with a step or size below or at 0 are left out. Nothing when fewer than two
// usable samples with different steps remain.
std::optional<GrowthFit> fitGrowth(std::span<const GrowthSample> samples);

// The slope over samples ceil(N/2)..N (counted from 1) of the N given, in step order.
// Samples with a step or size below or at 0 are left out. Nothing when fewer than two
// usable samples with different steps remain.
std::optional<double> growthExponent(std::span<const GrowthSample> samples);

}  // namespace mc
