// What one reorientation attempt makes of its uniform numbers r in (0, 1): a site
// coordinate, the candidate's neighbour-list entry and the acceptance number of an
// uphill move. Every code path of the engine (plain or vector) uses these constants and
// forms; all arithmetic is in 32-bit reals, each result truncated.
#pragma once

#include <cstdint>

namespace mc {

// The candidate factor keeps NNEIGH x r below NNEIGH; it is 0.999999, not 1.
inline constexpr float kCandidateFactor = 0.999999f;
// The scale of the acceptance numbers and of the threshold table.
inline constexpr float kAcceptanceScale = 2147483647.0f;

// trunc(N x r + 1), a coordinate in 1..N.
inline int32_t siteCoordinate(float N, float r) { return static_cast<int32_t>(N * r + 1.0f); }

// trunc(NNEIGH x r x 0.999999 + 1), an entry in 1..NNEIGH.
inline int32_t candidateEntry(float NNEIGH, float r) {
  return static_cast<int32_t>(NNEIGH * r * kCandidateFactor + 1.0f);
}

// trunc(2147483647 x r + 1), a whole number in 1..2147483647.
inline int32_t acceptanceNumber(float r) {
  return static_cast<int32_t>(kAcceptanceScale * r + 1.0f);
}

}  // namespace mc
