// The record of a grain of at most 16 sites in 64 bits, as the analysis keeps it in
// place of a table entry: volume, faces, area, contact with a clamped box face and the
// sums of its sites' offsets from its first site along each axis (at most 15 sites away
// along a chain of neighbours, so each sum lies within +-240). With the first site these
// give the very record the measuring of the whole box makes.
#pragma once

#include <cstdint>

namespace mc {

struct SmallGrainRecord {
  static constexpr int32_t kMaxSites = 16;
  // What stands in the place of the record of a grain too large for one (no record has
  // the top bit set).
  static constexpr uint64_t kHeld = uint64_t{1} << 63;
  // `sum` along each axis: the offsets from the first site, taken to their nearest image
  // on a periodic box.
  static uint64_t pack(int32_t volume, int32_t faces, int64_t area, bool touches, const int64_t (&sum)[3]) {
    uint64_t r = static_cast<uint64_t>(volume - 1) | static_cast<uint64_t>(faces) << 4 |
                 static_cast<uint64_t>(area) << 11 | static_cast<uint64_t>(touches) << 18;
    for (int i = 0; i < 3; ++i) r |= static_cast<uint64_t>(sum[i] + 256) << (19 + 9 * i);
    return r;
  }
  static int32_t volume(uint64_t r) { return static_cast<int32_t>(r & 15) + 1; }
  static int32_t faces(uint64_t r) { return static_cast<int32_t>(r >> 4 & 127); }
  static bool touches(uint64_t r) { return (r >> 18) & 1; }
  static int64_t area(uint64_t r) { return static_cast<int64_t>(r >> 11 & 127); }
  static int64_t sum(uint64_t r, int axis) { return static_cast<int64_t>(r >> (19 + 9 * axis) & 511) - 256; }
};

}  // namespace mc
