// Disorientation angles against pairs worked by hand, and their invariance under the
// crystal's symmetry, the order of the pair and a common rotation of both.
#include <gtest/gtest.h>

#include "crystal/crystalsymmetry.h"
#include "crystal/disorientation.h"
#include "crystal/draworientation.h"

namespace mc {
namespace {

TEST(CrystalSymmetry, GroupsHaveTheirOrderAndAreClosed) {
  for (const auto& [s, order] : {std::pair{CrystalSymmetry::kCubic, 24}, std::pair{CrystalSymmetry::kHexagonal, 12}}) {
    const auto& g = properRotations(s);
    ASSERT_EQ(static_cast<int>(g.size()), order);
    // Every product is again one of the group (as a rotation: q or -q), and no two
    // members are the same rotation.
    auto member = [&](const Quat& q) {
      int found = 0;
      for (const Quat& r : g)
        found += std::fabs(std::fabs(q.w * r.w + q.x * r.x + q.y * r.y + q.z * r.z) - 1.0) < 1e-12;
      return found;
    };
    for (const Quat& a : g) {
      EXPECT_EQ(member(a), 1);
      for (const Quat& b : g) EXPECT_EQ(member(a * b), 1);
    }
  }
}

TEST(Disorientation, HandWorkedPairs) {
  struct Case {
    CrystalSymmetry s;
    Vec3 axis;
    double angle, expected;
  };
  const Case cases[] = {
      {CrystalSymmetry::kCubic, {0, 0, 1}, 0.0, 0.0},     // identity
      {CrystalSymmetry::kCubic, {1, 0, 0}, 90.0, 0.0},    // a cube axis four-fold
      {CrystalSymmetry::kCubic, {0, 0, 1}, 45.0, 45.0},   // the largest about a cube axis
      {CrystalSymmetry::kCubic, {0, 0, 1}, 60.0, 30.0},   // 60 = 90 - 30
      {CrystalSymmetry::kCubic, {1, 1, 1}, 60.0, 60.0},   // the twin: 120 - 60 is 60 again
      {CrystalSymmetry::kCubic, {1, 1, 1}, 120.0, 0.0},   // a three-fold
      {CrystalSymmetry::kCubic, {1, 1, 0}, 180.0, 0.0},   // a two-fold about <110>
      {CrystalSymmetry::kCubic, {1, 1, 0}, 10.0, 10.0},
      {CrystalSymmetry::kHexagonal, {0, 0, 1}, 30.0, 30.0},
      {CrystalSymmetry::kHexagonal, {0, 0, 1}, 60.0, 0.0},   // the six-fold
      {CrystalSymmetry::kHexagonal, {0, 0, 1}, 90.0, 30.0},
      {CrystalSymmetry::kHexagonal, {1, 0, 0}, 90.0, 90.0},  // c turned into the basal plane
      {CrystalSymmetry::kHexagonal, {1, 0, 0}, 180.0, 0.0},  // a basal two-fold
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.angle << " about " << c.axis.x << c.axis.y << c.axis.z);
    EXPECT_NEAR(disorientationDegrees(Quat{}, axisAngle(c.axis, c.angle), c.s), c.expected, 1e-9);
  }
}

TEST(Disorientation, InvariantUnderSymmetryOrderAndACommonRotation) {
  OrientationStream s(42);
  for (CrystalSymmetry sym : {CrystalSymmetry::kCubic, CrystalSymmetry::kHexagonal}) {
    double largest = 0.0;
    for (int n = 0; n < 200; ++n) {
      const Quat a = drawOrientation({}, s), b = drawOrientation({}, s), box = drawOrientation({}, s);
      const double d = disorientationDegrees(a, b, sym);
      largest = std::max(largest, d);
      EXPECT_NEAR(disorientationDegrees(b, a, sym), d, 1e-9);
      // The same rotation of the box for both crystals changes nothing.
      EXPECT_NEAR(disorientationDegrees(box * a, box * b, sym), d, 1e-9);
      for (const Quat& r : properRotations(sym)) {
        EXPECT_NEAR(disorientationDegrees(a * r, b, sym), d, 1e-9);
        EXPECT_NEAR(disorientationDegrees(a, b * r, sym), d, 1e-9);
      }
    }
    // No cubic disorientation exceeds 62.8 degrees, no hexagonal one 93.8.
    EXPECT_LT(largest, sym == CrystalSymmetry::kCubic ? 62.81 : 93.9);
  }
}

}  // namespace
}  // namespace mc
