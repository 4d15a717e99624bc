#include "crystal/draworientation.h"

#include <algorithm>
#include <cmath>

namespace mc {

namespace {

// Uniform on the rotations (Shoemake's subgroup algorithm).
Quat uniformRotation(OrientationStream& s) {
  const double u1 = s.uniform(), u2 = s.uniform(), u3 = s.uniform();
  const double a = std::sqrt(1.0 - u1), b = std::sqrt(u1);
  return {a * std::sin(2.0 * M_PI * u2), a * std::cos(2.0 * M_PI * u2), b * std::sin(2.0 * M_PI * u3),
          b * std::cos(2.0 * M_PI * u3)};
}

// The shortest rotation taking unit vector c onto z.
Quat ontoZ(const Vec3& c) {
  const double d = std::clamp(c.z, -1.0, 1.0);
  const Vec3 axis{c.y, -c.x, 0.0};  // c x z
  if (axis.x * axis.x + axis.y * axis.y < 1e-24) return d > 0.0 ? Quat{} : axisAngle({1, 0, 0}, 180.0);
  return axisAngle(axis, std::acos(d) * 180.0 / M_PI);
}

}  // namespace

Quat drawOrientation(const Texture& t, OrientationStream& s) {
  if (t.kind == TextureKind::kRandom) return canonical(uniformRotation(s));
  const Vec3 c = normalised({t.direction[0], t.direction[1], t.direction[2]});
  // A uniform turn about the fibre, then the fibre onto z, then a tilt away from z by a
  // Gaussian angle about an axis in the box's xy plane at a uniform azimuth.
  const double turn = 360.0 * s.uniform();
  const double azimuth = 2.0 * M_PI * s.uniform();
  const double tilt = t.spread * s.normal();
  const Quat q = axisAngle({std::cos(azimuth), std::sin(azimuth), 0.0}, tilt) * ontoZ(c) * axisAngle(c, turn);
  return canonical(q);
}

}  // namespace mc
