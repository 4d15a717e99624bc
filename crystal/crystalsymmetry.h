// The proper rotations that map a crystal onto itself, in the crystal's own axes: 24 for
// a cubic crystal (point group 432), 12 for a hexagonal one (622, c along z, an a axis
// along x). The identity comes first.
#pragma once

#include <vector>

#include "crystal/quaternion.h"

namespace mc {

enum class CrystalSymmetry { kCubic, kHexagonal };

const std::vector<Quat>& properRotations(CrystalSymmetry s);

}  // namespace mc
