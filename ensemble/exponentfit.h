// The growth exponent n of a run, D ~ t^n: the least-squares line through ln D against
// ln t over the steps of a window, with the standard error of its slope. Steps outside
// the window, and steps or sizes at or below 0 (or NaN), are left out. The one fit of
// the program: the ensemble's exponents and the run views' growth curves take it alike.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "ensemble/replicadata.h"

namespace mc {

// One point of a growth curve as a run holds it: the mean grain size after a step.
struct GrowthSample {
  int32_t MCSTEP = 0;
  float DAVG = 0.0f;
};

struct FitWindow {
  int32_t first = 0, last = 0;  // MCSTEP range, both included
};

struct ExponentFit {
  double n = 0.0;
  double se = 0.0;    // NaN with only two points
  double logC = 0.0;  // ln D = logC + n ln t
  int32_t points = 0;
  int32_t fromStep = 0, toStep = 0;  // the first and the last step used
};

// The later half of a run of `steps` steps: ceil(steps / 2) .. steps.
FitWindow laterHalf(int32_t steps);
// The later half of the samples recorded so far (in step order): from the step of
// sample ceil(N/2), counted from 1, to the step of the last; nothing usable when empty.
FitWindow laterHalf(std::span<const GrowthSample> samples);

// Nothing when fewer than two usable steps lie in the window, or all at one step.
std::optional<ExponentFit> fitExponent(std::span<const GrowthRecord> growth, FitWindow window);
std::optional<ExponentFit> fitExponent(std::span<const GrowthSample> growth, FitWindow window);

}  // namespace mc
