// The arithmetic of a grain's centroid, shared by the measuring of a whole box and the
// probe of one small grain, so that both give the same bits: on a periodic axis every
// site's offset from the grain's first site is taken to its nearest image and summed
// as a whole number; the centroid is the first site plus the mean offset.
#pragma once

#include <cmath>
#include <cstdint>

namespace mc {

// The nearest image of the offset d on a periodic axis of n sites: -n/2 < d <= n/2.
inline int32_t nearestImage(int32_t d, int32_t n) {
  if (2 * d > n) return d - n;
  if (2 * d <= -n) return d + n;
  return d;
}

// The centroid (counted from 1) of a grain whose offsets from `first` sum to `sum` over
// `volume` sites; on a periodic axis brought into 0.5 .. n + 0.5.
inline double grainCentroid(int32_t first, int64_t sum, int64_t volume, int32_t n, bool periodic) {
  double c = first + static_cast<double>(sum) / static_cast<double>(volume);
  if (periodic) c -= n * std::floor((c + 0.5) / n);
  return c + 1.0;
}

}  // namespace mc
