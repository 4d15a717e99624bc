// Unit quaternions as rotations, scalar part first: q = (w, x, y, z) turns a vector v
// into q v q*. The product a * b is the rotation b followed by a. Every routine keeps a
// unit quaternion a unit quaternion (up to rounding).
#pragma once

#include <cmath>

namespace mc {

struct Quat {
  double w = 1.0, x = 0.0, y = 0.0, z = 0.0;
};

struct Vec3 {
  double x = 0.0, y = 0.0, z = 0.0;
};

inline Quat operator*(const Quat& a, const Quat& b) {
  return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
          a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

inline Quat conjugate(const Quat& q) { return {q.w, -q.x, -q.y, -q.z}; }

inline Vec3 normalised(Vec3 v) {
  const double n = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return {v.x / n, v.y / n, v.z / n};
}

// The rotation by `degrees` about `axis` (any length but zero), right-handed.
inline Quat axisAngle(Vec3 axis, double degrees) {
  const Vec3 a = normalised(axis);
  const double h = degrees * M_PI / 360.0;
  const double s = std::sin(h);
  return {std::cos(h), a.x * s, a.y * s, a.z * s};
}

// q v q*.
inline Vec3 rotate(const Quat& q, const Vec3& v) {
  const Quat r = q * Quat{0.0, v.x, v.y, v.z} * conjugate(q);
  return {r.x, r.y, r.z};
}

// The same rotation with a scalar part of at least 0 (q and -q are one rotation).
inline Quat canonical(const Quat& q) { return q.w < 0.0 ? Quat{-q.w, -q.x, -q.y, -q.z} : q; }

}  // namespace mc
