// A two-dimensional section of the lattice: a 101 x 101 grid addressed (P, Q) from 1,
// P the first index (fastest in memory), and the section's extents. Plain free
// functions work on these grids the same way the engine works on the lattice.
#pragma once

#include <array>
#include <cstdint>

namespace mc {

inline constexpr int32_t kSectionSide = 101;
// Per-grain tables hold twice the points of a full section.
inline constexpr int32_t kGrainTable = 2 * kSectionSide * kSectionSide;  // 20402

template <class T>
struct Grid2 {
  std::array<T, kSectionSide * kSectionSide> v{};
  T& operator()(int32_t P, int32_t Q) { return v[(P - 1) + kSectionSide * (Q - 1)]; }
  T operator()(int32_t P, int32_t Q) const { return v[(P - 1) + kSectionSide * (Q - 1)]; }
};

using Section = Grid2<int32_t>;

// A section has NX rows P = 1..NX (the outer record loop of its plane file) and NY
// columns Q = 1..NY (the inner loop).
struct SectionSize {
  int32_t NX = 0;
  int32_t NY = 0;
};

}  // namespace mc
