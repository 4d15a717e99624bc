// The Read-Shockley boundary energy, normalised to 1 at the cut-off: below the cut-off
// angle the weight of a boundary of misorientation theta is x (1 - ln x), x = theta /
// cut-off; at or above it, 1. Angles and cut-off in degrees, in 32-bit reals.
#pragma once

namespace mc {

// cutOff > 0.
float readShockley(float theta, float cutOff);

}  // namespace mc
