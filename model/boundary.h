// How a lattice (or a plane section of it) continues beyond its faces. Clamped: a step
// out of the box lands on the nearest box site, so a face site finds face sites (or
// itself) in place of the missing outside neighbours. Periodic: the box repeats, so a
// step out of one face enters at the opposite face. Every routine that looks past a
// box face asks this one description; a coordinate it returns always lies in 1..n.
#pragma once

#include <cstdint>

namespace mc {

enum class Boundary : uint8_t { kClamped, kPeriodic };

// "clamped" or "periodic", as the run's records and messages name the boundary.
constexpr const char* boundaryName(Boundary b) {
  return b == Boundary::kPeriodic ? "periodic" : "clamped";
}

// The coordinate reached from i (1..n) by the offset d (|d| <= n).
constexpr int32_t neighbourCoord(Boundary b, int32_t i, int32_t d, int32_t n) {
  const int32_t c = i + d;
  if (b == Boundary::kPeriodic) return c < 1 ? c + n : c > n ? c - n : c;
  const int32_t top = n < 1 ? 1 : n;
  return c < 1 ? 1 : c > top ? top : c;
}

// The box coordinate that the ghost layer g (0 or n + 1) of a padded copy holds.
constexpr int32_t ghostSource(Boundary b, int32_t g, int32_t n) {
  if (b == Boundary::kPeriodic) return g < 1 ? n : 1;
  return g < 1 ? 1 : n;
}

// The padded coordinates that show box coordinate c along an axis of n sites: c itself
// and the ghost layers (0, n + 1) whose source it is; returns how many (1 to 3).
constexpr int ghostImages(Boundary b, int32_t c, int32_t n, int32_t out[3]) {
  int count = 0;
  out[count++] = c;
  if (ghostSource(b, 0, n) == c) out[count++] = 0;
  if (ghostSource(b, n + 1, n) == c) out[count++] = n + 1;
  return count;
}

// True when the coordinate i lies on a box face whose outside is clamped (a site there
// sees itself or face sites beyond the face).
constexpr bool onClampedFace(Boundary b, int32_t i, int32_t n) {
  return b == Boundary::kClamped && (i == 1 || i == n);
}

}  // namespace mc
