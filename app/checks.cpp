#include "app/checks.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace mc {

namespace {

std::string outside(const char* label, int64_t v, int64_t lo, int64_t hi) {
  std::string m = std::string(label) + ": " + std::to_string(v) +
                  " is outside the accepted range " + std::to_string(lo);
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
    const char* label;
    int32_t lo, hi;
  };
  static constexpr Count kCounts[] = {
      {kNX, "Number of X Grid Points", 1, 100},
      {kNY, "Number of Y Grid Points", 1, 100},
      {kNZ, "Number of Z Grid Points", 1, 100},
      {kNQ, "Maximum Number of Orientations", 1, kMax},
      {kNITER, "Number of Iterations", 0, kMax},
      {kNNEIGH, "Number of Neighbors", 1, 26},
      {kNOUTPUT, "Number of Iterations After Which Output is Written", 1, kMax},
  };
  for (const Count& c : kCounts) {
    const int32_t v = integerForm(p.param(c.index));
    if (v < c.lo || v > c.hi) return outside(c.label, v, c.lo, c.hi);
  }
  struct NonZero {
    int index;
    const char* label;
  };
  static constexpr NonZero kNonZero[] = {{kTEMPK, "Temperature (K)"},
                                         {kZCOORD, "Coordination Number"},
                                         {kATOMSPA, "Number of atoms/unit area (/m^2)"}};
  for (const NonZero& r : kNonZero) {
    const float v = p.param(r.index);
    if (v == 0.0f || std::isnan(v))
      return std::string(r.label) + ": " + realText(v) + " is not accepted: it must not be zero";
  }
  const int32_t bound[3] = {integerForm(p.param(kNX)), integerForm(p.param(kNY)),
                            integerForm(p.param(kNZ))};
  static constexpr const char* kPlaneLabels[6] = {
      "Plane X =  (row 1)", "Plane Y =  (row 2)", "Plane Z =  (row 3)",
      "Plane X =  (row 4)", "Plane Y =  (row 5)", "Plane Z =  (row 6)"};
  for (int n = 1; n <= 6; ++n) {
    const int32_t v = p.iplane(n);
    const int32_t hi = bound[(n - 1) % 3];
    if (v < 1 || v > hi) return outside(kPlaneLabels[n - 1], v, 1, hi);
  }
  return {};
}

}  // namespace mc
