// The disorientation angle of two crystal orientations: the smallest rotation angle, in
// degrees (0..180), that takes one onto the other under the crystal's proper rotations.
// It is symmetric in a and b and the same for every symmetric equivalent of either.
#pragma once

#include "crystal/crystalsymmetry.h"
#include "crystal/quaternion.h"

namespace mc {

// a, b: unit quaternions taking crystal axes to the box's axes.
double disorientationDegrees(const Quat& a, const Quat& b, CrystalSymmetry s);

}  // namespace mc
