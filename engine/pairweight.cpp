/*
 * Weighs two orientation numbers by their distance times DTHETA, an angle folded at 180 degrees
 * (300 becomes 60).
 */
#include "engine/pairweight.h"

#include "engine/readshockley.h"

#include <cstdlib>

namespace mc {

float pairWeight(int32_t a, int32_t b, float MISPAR, float DTHETA) {
  if (a == b) return 0.0f;
  // Widened first, since an int32_t difference can overflow.
  const int64_t d = std::llabs(static_cast<int64_t>(a) - static_cast<int64_t>(b));
  float theta = static_cast<float>(d) * DTHETA;
  if (theta > 180.0f) theta = 360.0f - theta;
  if (MISPAR < kMisparOff) return 1.0f;
  return readShockley(theta, MISPAR);
}

}  // namespace mc
