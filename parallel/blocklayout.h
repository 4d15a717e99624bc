// The division of a box into blocks and of every block into 2 x 2 x 2 sectors. The
// layout depends on the box and the block side only, never on the thread count. Sites
// of the same sector number in different blocks are at least two sites apart (also
// across a periodic face), so with 26 neighbours their attempts never read what another
// writes: one sector number of all blocks can be worked on at once.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace mc {

// The block side the run uses; a block's sectors then fit the first-level cache.
inline constexpr int32_t kBlockSide = 32;

struct Range {
  int32_t lo = 1, hi = 0;  // inclusive, 1-based; empty when hi < lo
  int32_t size() const { return hi - lo + 1; }
};

struct BlockLayout {
  int32_t NX = 0, NY = 0, NZ = 0;
  // Block bounds along each axis: max(1, n / side) blocks of near-equal size.
  std::array<std::vector<Range>, 3> axis;
  int32_t blocks() const {
    return static_cast<int32_t>(axis[0].size() * axis[1].size() * axis[2].size());
  }
  // Block b's sector s (bit 0: upper half in X, bit 1: in Y, bit 2: in Z).
  std::array<Range, 3> sector(int32_t b, int s) const;
  // Block b's own ranges (b = bx + nbx (by + nby bz)).
  std::array<Range, 3> block(int32_t b) const;
};

BlockLayout makeBlockLayout(int32_t NX, int32_t NY, int32_t NZ, int32_t side = kBlockSide);

}  // namespace mc
