// The orientation draws: unit quaternions, reproducible from the seed, uniform for a
// random texture and spread about z as asked for a fibre; and their Bunge angles.
#include <gtest/gtest.h>

#include <cmath>

#include "crystal/bungeangles.h"
#include "crystal/draworientation.h"

namespace mc {
namespace {

double norm(const Quat& q) { return std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z); }

TEST(DrawOrientation, ReproducibleUnitQuaternions) {
  for (const Texture& t : {Texture{}, Texture{TextureKind::kFibre, {1, 1, 1}, 10.0}}) {
    OrientationStream a(7), b(7), c(8);
    for (int n = 0; n < 100; ++n) {
      const Quat qa = drawOrientation(t, a), qb = drawOrientation(t, b), qc = drawOrientation(t, c);
      EXPECT_NEAR(norm(qa), 1.0, 1e-12);
      EXPECT_GE(qa.w, 0.0);
      EXPECT_EQ(qa.w, qb.w);
      EXPECT_EQ(qa.z, qb.z);
      EXPECT_NE(qa.x, qc.x);
    }
  }
}

TEST(DrawOrientation, RandomTextureIsUniform) {
  // Uniform rotations: the rotation angle w = 2 acos|q0| has the mean pi/2 + 2/pi,
  // and each box axis turns to a crystal direction uniform on the sphere (mean z^2 1/3).
  OrientationStream s(1);
  const int n = 200000;
  double angle = 0.0, z2 = 0.0;
  for (int i = 0; i < n; ++i) {
    const Quat q = drawOrientation({}, s);
    angle += 2.0 * std::acos(std::min(1.0, q.w));
    z2 += std::pow(rotate(q, {0, 0, 1}).z, 2);
  }
  EXPECT_NEAR(angle / n, M_PI / 2 + 2 / M_PI, 0.01);
  EXPECT_NEAR(z2 / n, 1.0 / 3.0, 0.005);
}

TEST(DrawOrientation, FibreTiltsTheDirectionAboutZByTheSpread) {
  for (double spread : {0.0, 5.0, 20.0}) {
    SCOPED_TRACE(spread);
    const Texture t{TextureKind::kFibre, {1, 1, 0}, spread};
    OrientationStream s(3);
    const int n = 50000;
    double tilt2 = 0.0, cosTurn = 0.0;
    for (int i = 0; i < n; ++i) {
      const Quat q = drawOrientation(t, s);
      const Vec3 d = rotate(q, normalised({1, 1, 0}));
      const double tilt = std::acos(std::clamp(d.z, -1.0, 1.0)) * 180.0 / M_PI;
      tilt2 += tilt * tilt;
      // The turn about the fibre is uniform: the box's x axis takes every azimuth.
      cosTurn += rotate(q, normalised({1, -1, 0})).x;
    }
    // The tilt is the Gaussian angle's size: its mean square is spread^2.
    EXPECT_NEAR(std::sqrt(tilt2 / n), spread, 0.02 * spread + 1e-6);
    EXPECT_NEAR(cosTurn / n, 0.0, 0.02);
  }
}

TEST(BungeAngles, OfRotationsWorkedByHand) {
  struct Case {
    Quat q;
    double phi1, Phi, phi2;
  };
  const Case cases[] = {
      {Quat{}, 0, 0, 0},
      {axisAngle({0, 0, 1}, 30), 30, 0, 0},
      {axisAngle({1, 0, 0}, 40), 0, 40, 0},
      {axisAngle({0, 0, 1}, 10) * axisAngle({1, 0, 0}, 40) * axisAngle({0, 0, 1}, 20), 10, 40, 20},
      {axisAngle({1, 0, 0}, 180), 0, 180, 0},
      {axisAngle({0, 0, 1}, -90), 270, 0, 0},
  };
  for (const Case& c : cases) {
    const auto e = bungeAngles(c.q);
    EXPECT_NEAR(e[0], c.phi1, 1e-9);
    EXPECT_NEAR(e[1], c.Phi, 1e-9);
    EXPECT_NEAR(e[2], c.phi2, 1e-9);
  }
}

}  // namespace
}  // namespace mc
