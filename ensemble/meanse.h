// The mean of a sample and its standard error: the sample standard deviation (divisor
// n - 1) over sqrt(n). With one value the standard error is not defined and is NaN.
#pragma once

#include <span>

namespace mc {

struct MeanSe {
  double mean = 0.0;
  double se = 0.0;
};

MeanSe meanAndSe(std::span<const double> values);

}  // namespace mc
