// Boundary energy of one unlike pair of orientations, in units of the bond energy:
// 1 in the plain Potts model, or the Read-Shockley law below the misorientation
// parameter (normalised to 1 there).
#pragma once

#include <cstdint>

namespace mc {

// Below this misorientation parameter every unlike pair weighs 1.
inline constexpr float kMisparOff = 0.0001f;

// w(a, b) for a != b; 0 when a == b.
float pairWeight(int32_t a, int32_t b, float MISPAR, float DTHETA);

}  // namespace mc
