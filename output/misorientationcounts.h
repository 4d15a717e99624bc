// The grain-boundary area of a box by disorientation: the face-sharing site pairs of
// different orientations (particles, orientation 0, left out), counted in 1-degree
// classes of their disorientation (0..179). Two face neighbours of different
// orientations are of different grains whatever the grains' connectivity. On a
// periodic box the pairs across the faces count too.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/boxview.h"
#include "engine/crystalweights.h"
#include "model/boundary.h"

namespace mc {

// The classes of the orientation pairs of a run, tabled up to kCrystalTableNQ.
class DisorientationClasses {
 public:
  explicit DisorientationClasses(const CrystalWeights& w);
  // a != b, both in 1..NQ.
  int operator()(int32_t a, int32_t b) const;

 private:
  const CrystalWeights& w_;
  std::size_t stride_;
  std::vector<uint8_t> table_;
};

std::vector<int64_t> misorientationCounts(const BoxView& box, Boundary b, const DisorientationClasses& classes);

// The low-angle boundaries' share of the counts: the classes below 15 degrees over all;
// NaN when there are no pairs.
inline constexpr int kLowAngleClasses = 15;
double lowAngleFraction(const std::vector<int64_t>& counts);

}  // namespace mc
