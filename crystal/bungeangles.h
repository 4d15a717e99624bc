// Bunge Euler angles (phi1, Phi, phi2) in degrees of a rotation that takes crystal axes
// to the box's axes: the box-to-crystal change of axes is Z(phi2) X(Phi) Z(phi1).
// phi1 and phi2 lie in [0, 360), Phi in [0, 180]; with Phi 0 or 180, phi2 is 0.
#pragma once

#include <array>

#include "crystal/quaternion.h"

namespace mc {

std::array<double, 3> bungeAngles(const Quat& q);

}  // namespace mc
