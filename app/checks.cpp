/*
 * Checks a run's record in a fixed order and words the first value it refuses, or returns an empty
 * string when none is found. Counts come first, then the reals that must not be zero, then the
 * planes, whose upper bounds are the box sides just accepted. The parallel limit is a separate
 * call that tests only the largest orientation count.
 */
#include "app/checks.h"

#include "app/dialogtexts.h"
#include "parallel/parallelengine.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>

namespace mc {

namespace {

// A dialog label without the blanks some labels end in.
std::string trimmed(std::string_view label) {
  while (!label.empty() && label.back() == ' ') label.remove_suffix(1);
  return std::string(label);
}

std::string outside(const std::string& label, int64_t v, int64_t lo, int64_t hi) {
  std::string m = label + ": " + std::to_string(v) +
                  " is outside the accepted range " + std::to_string(lo);
  // The largest 32-bit value stands for no upper limit: -1 iterations reads "outside the accepted
  // range 0 or more".
  if (hi == std::numeric_limits<int32_t>::max()) return m + " or more";
  return m + " to " + std::to_string(hi);
}

std::string realText(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
  return buf;
}

}  // namespace

std::string checkRunParams(const RunParams& p) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  struct Count {
    int index;
    int32_t lo, hi;
  };
  static constexpr Count kCounts[] = {
      {kNX, 1, 100},     {kNY, 1, 100},    {kNZ, 1, 100},      {kNQ, 1, kMax},
      {kNITER, 0, kMax}, {kNNEIGH, 1, 26}, {kNOUTPUT, 1, kMax},
  };
  for (const Count& c : kCounts) {
    const int32_t v = integerForm(p.param(c.index));
    if (v < c.lo || v > c.hi) return outside(trimmed(parameterLabel(c.index)), v, c.lo, c.hi);
  }
  for (int index : {kTEMPK, kZCOORD, kATOMSPA}) {
    const float v = p.param(index);
    // NaN needs its own test because it compares unequal to zero; negative values pass.
    if (v == 0.0f || std::isnan(v))
      return trimmed(parameterLabel(index)) + ": " + realText(v) +
             " is not accepted: it must not be zero";
  }
  const int32_t bound[3] = {integerForm(p.param(kNX)), integerForm(p.param(kNY)),
                            integerForm(p.param(kNZ))};
  for (int n = 1; n <= 6; ++n) {
    const int32_t v = p.iplane(n);
    // Planes repeat in the order X, Y, Z, so plane 4 gives index 0 and is held against NX, as
    // plane 1 is.
    const int32_t hi = bound[(n - 1) % 3];
    if (v < 1 || v > hi)
      return outside(std::string(kPlaneTexts[n - 1].label) + " (row " + std::to_string(n) + ")",
                     v, 1, hi);
  }
  return {};
}

std::string checkParallelRun(const RunParams& p) {
  const int32_t NQ = integerForm(p.param(kNQ));
  if (NQ > kMaxParallelNQ)
    return outside(trimmed(parameterLabel(kNQ)), NQ, 1, kMaxParallelNQ) +
           " of --engine parallel";
  return {};
}

}  // namespace mc
