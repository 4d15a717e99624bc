/*
 * Weighs a boundary by its angle: half the cut-off gives about 0.85.
 */
#include "engine/readshockley.h"

#include <cmath>

namespace mc {

float readShockley(float theta, float cutOff) {
  if (theta < cutOff) {
    const float x = theta / cutOff;
    return x * (1.0f - std::log(x));
  }
  return 1.0f;
}

}  // namespace mc
