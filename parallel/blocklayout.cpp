/*
 * Cuts each axis into contiguous ranges on its own; a block or sector is then one range per axis,
 * worked out on request from its number.
 */
#include "parallel/blocklayout.h"

#include <algorithm>

namespace mc {

namespace {

std::vector<Range> split(int32_t n, int32_t side) {
  const int32_t count = std::max<int32_t>(1, n / std::max<int32_t>(side, 2));
  std::vector<Range> r(static_cast<std::size_t>(count));
  for (int32_t b = 0; b < count; ++b) {
    // For n = 100 and side 32 the 3 blocks are 1..33, 34..66 and 67..100; the product is taken in
    // 64 bits so that it cannot overflow.
    r[b].lo = 1 + static_cast<int32_t>(static_cast<int64_t>(b) * n / count);
    r[b].hi = static_cast<int32_t>(static_cast<int64_t>(b + 1) * n / count);
  }
  return r;
}

Range half(const Range& r, bool upper) {
  // An odd site goes to the upper half: 1..33 splits into 1..16 and 17..33. A single site leaves
  // the lower half empty.
  const int32_t lower = r.size() / 2;
  return upper ? Range{r.lo + lower, r.hi} : Range{r.lo, r.lo + lower - 1};
}

}  // namespace

BlockLayout makeBlockLayout(int32_t NX, int32_t NY, int32_t NZ, int32_t side) {
  BlockLayout L;
  L.NX = NX;
  L.NY = NY;
  L.NZ = NZ;
  L.axis = {split(NX, side), split(NY, side), split(NZ, side)};
  return L;
}

std::array<Range, 3> BlockLayout::block(int32_t b) const {
  const auto nx = static_cast<int32_t>(axis[0].size());
  const auto ny = static_cast<int32_t>(axis[1].size());
  return {axis[0][b % nx], axis[1][(b / nx) % ny], axis[2][b / (nx * ny)]};
}

std::array<Range, 3> BlockLayout::sector(int32_t b, int s) const {
  const std::array<Range, 3> r = block(b);
  return {half(r[0], s & 1), half(r[1], (s >> 1) & 1), half(r[2], (s >> 2) & 1)};
}

}  // namespace mc
