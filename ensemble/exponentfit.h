// The growth exponent n of one run, D ~ t^n: the least-squares line through ln DAVG
// against ln MCSTEP over the steps of a window, with the standard error of its slope.
// Steps outside the window, and steps or sizes at or below 0, are left out.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "ensemble/replicadata.h"

namespace mc {

struct FitWindow {
  int32_t first = 0, last = 0;  // MCSTEP range, both included
};

struct ExponentFit {
  double n = 0.0;
  double se = 0.0;    // NaN with only two points
  double logC = 0.0;  // ln D = logC + n ln t
  int32_t points = 0;
};

// The later half of a run of `steps` steps: ceil(steps / 2) .. steps.
FitWindow laterHalf(int32_t steps);

// Nothing when fewer than two usable steps lie in the window.
std::optional<ExponentFit> fitExponent(std::span<const GrowthRecord> growth, FitWindow window);

}  // namespace mc
