/*
 * Builds both rotation groups as quaternion lists from axes and angles, and hands out references
 * to the stored lists.
 */
#include "crystal/crystalsymmetry.h"

namespace mc {

namespace {

std::vector<Quat> cubicGroup() {
  // The identity must stay first: randomDisorientationClasses starts its search at entry 1.
  std::vector<Quat> g{Quat{}};
  for (const Vec3 axis : {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}})
    for (double a : {90.0, 180.0, 270.0}) g.push_back(axisAngle(axis, a));
  for (const Vec3 axis : {Vec3{1, 1, 1}, Vec3{-1, 1, 1}, Vec3{1, -1, 1}, Vec3{1, 1, -1}})
    for (double a : {120.0, 240.0}) g.push_back(axisAngle(axis, a));
  // Half turns about the face diagonals complete the group: 1 + 9 + 8 + 6 = 24.
  for (const Vec3 axis : {Vec3{1, 1, 0}, Vec3{1, -1, 0}, Vec3{1, 0, 1}, Vec3{1, 0, -1}, Vec3{0, 1, 1},
                          Vec3{0, 1, -1}})
    g.push_back(axisAngle(axis, 180.0));
  return g;
}

std::vector<Quat> hexagonalGroup() {
  std::vector<Quat> g{Quat{}};
  for (int n = 1; n < 6; ++n) g.push_back(axisAngle({0, 0, 1}, 60.0 * n));
  // The two-fold axes in the basal plane, every 30 degrees from x.
  for (int n = 0; n < 6; ++n) {
    const double a = n * M_PI / 6.0;
    g.push_back(axisAngle({std::cos(a), std::sin(a), 0.0}, 180.0));
  }
  return g;
}

}  // namespace

const std::vector<Quat>& properRotations(CrystalSymmetry s) {
  // Both lists are built once, on the first call, whichever symmetry it asks for.
  static const std::vector<Quat> cubic = cubicGroup();
  static const std::vector<Quat> hexagonal = hexagonalGroup();
  return s == CrystalSymmetry::kCubic ? cubic : hexagonal;
}

}  // namespace mc
