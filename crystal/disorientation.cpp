#include "crystal/disorientation.h"

#include <algorithm>
#include <cmath>

namespace mc {

double disorientationDegrees(const Quat& a, const Quat& b, CrystalSymmetry s) {
  // The misorientation in a's crystal axes, M = a* b. An equivalent of a is a S_i, of b
  // b S_j, and S_i* M S_j turns by the same angle as M S_j S_i*, which runs over the
  // group: the largest scalar part of M S over the group gives the smallest angle.
  const Quat m = conjugate(a) * b;
  double best = 0.0;
  for (const Quat& r : properRotations(s)) best = std::max(best, std::fabs((m * r).w));
  return 2.0 * std::acos(std::min(1.0, best)) * 180.0 / M_PI;
}

}  // namespace mc
