#include "crystal/disorientation.h"

#include <cmath>

namespace mc {

double disorientationDegrees(const Quat& a, const Quat& b, CrystalSymmetry s) {
  // The misorientation in a's crystal axes, M = a* b. An equivalent of a is a S_i, of b
  // b S_j, and S_i* M S_j turns by the same angle as M S_j S_i*, which runs over the
  // group: the largest scalar part of M S over the group gives the smallest angle.
  // The angle from the vector part as well, which keeps it accurate near 0.
  const Quat m = conjugate(a) * b;
  Quat best{0.0, 1.0, 0.0, 0.0};
  for (const Quat& r : properRotations(s)) {
    const Quat e = m * r;
    if (std::fabs(e.w) > std::fabs(best.w)) best = e;
  }
  const double v = std::sqrt(best.x * best.x + best.y * best.y + best.z * best.z);
  return 2.0 * std::atan2(v, std::fabs(best.w)) * 180.0 / M_PI;
}

}  // namespace mc
