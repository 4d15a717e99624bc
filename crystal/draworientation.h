// One orientation drawn from a texture (crystal/texture.h) with a run's orientation
// stream: a unit quaternion, scalar part at least 0, taking crystal axes to the box's.
// A random draw takes three numbers, a fibre draw four.
#pragma once

#include "crystal/orientationstream.h"
#include "crystal/quaternion.h"
#include "crystal/texture.h"

namespace mc {

Quat drawOrientation(const Texture& t, OrientationStream& s);

}  // namespace mc
