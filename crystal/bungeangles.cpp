#include "crystal/bungeangles.h"

#include <algorithm>
#include <cmath>

namespace mc {

namespace {

double degrees0To360(double radians) {
  double d = radians * 180.0 / M_PI;
  if (d < 0.0) d += 360.0;
  if (d >= 360.0) d -= 360.0;
  return d;
}

}  // namespace

std::array<double, 3> bungeAngles(const Quat& q) {
  const double w = q.w, x = q.x, y = q.y, z = q.z;
  // g = R^T, R the matrix of q (box = R crystal): g_ij = R_ji.
  const double g11 = 1 - 2 * (y * y + z * z), g12 = 2 * (x * y + w * z), g13 = 2 * (x * z - w * y);
  const double g23 = 2 * (y * z + w * x), g31 = 2 * (x * z + w * y), g32 = 2 * (y * z - w * x);
  const double g33 = 1 - 2 * (x * x + y * y);
  const double cP = std::clamp(g33, -1.0, 1.0);
  const double sP = std::sqrt(g31 * g31 + g32 * g32);
  if (sP < 1e-9) {
    // About z only: phi1 (+ or - phi2) alone is defined.
    return {degrees0To360(std::atan2(g12, g11)), cP > 0.0 ? 0.0 : 180.0, 0.0};
  }
  return {degrees0To360(std::atan2(g31, -g32)), std::acos(cP) * 180.0 / M_PI,
          degrees0To360(std::atan2(g13, g23))};
}

}  // namespace mc
