/*
 * Divides a box of blocks among processes by arithmetic alone, without communication.
 * chooseRankGrid tries the ordered factorizations of the process count and keeps the one that cuts
 * the least area; coordsOfRank then places a rank in that grid, and subBoxOf turns its coordinates
 * into site ranges through blockSpanOf.
 */
#include "mpi/rankgrid.h"

#include <limits>
#include <stdexcept>
#include <string>

namespace mc {

RankGrid chooseRankGrid(const BlockLayout& layout, int ranks) {
  const std::array<int64_t, 3> blocks{static_cast<int64_t>(layout.axis[0].size()),
                                      static_cast<int64_t>(layout.axis[1].size()),
                                      static_cast<int64_t>(layout.axis[2].size())};
  const std::array<int64_t, 3> n{layout.NX, layout.NY, layout.NZ};
  // The area of the faces cut by p processes along axis a: p - 1 planes of the box
  // (p with a periodic face, but the order of the candidates is the same).
  RankGrid best;
  int64_t bestArea = std::numeric_limits<int64_t>::max();
  bool found = false;
  for (int px = 1; px <= ranks; ++px) {
    if (ranks % px != 0) continue;
    for (int py = 1; py <= ranks / px; ++py) {
      if ((ranks / px) % py != 0) continue;
      const int pz = ranks / px / py;
      if (px > blocks[0] || py > blocks[1] || pz > blocks[2]) continue;
      const int64_t area = (px - 1) * n[1] * n[2] + (py - 1) * n[0] * n[2] + (pz - 1) * n[0] * n[1];
      // The strict comparison keeps the first of equal candidates: 2 processes on 100 x 100 x 50
      // sites, given enough blocks, see areas 10000 (1 x 1 x 2), 5000 (1 x 2 x 1) and 5000 (2 x 1
      // x 1), and take 1 x 2 x 1.
      if (area < bestArea) {
        bestArea = area;
        best.dims = {px, py, pz};
        found = true;
      }
    }
  }
  if (!found)
    throw std::invalid_argument(
        "the run cannot start on " + std::to_string(ranks) + " processes: the box " +
        std::to_string(layout.NX) + " x " + std::to_string(layout.NY) + " x " + std::to_string(layout.NZ) +
        " has " + std::to_string(blocks[0]) + " x " + std::to_string(blocks[1]) + " x " +
        std::to_string(blocks[2]) + " blocks, and every process needs at least one block along every axis");
  return best;
}

BlockSpan blockSpanOf(int32_t blocks, int dims, int c) {
  // One span's end is the next one's start by the same formula, so no block is lost or held twice:
  // 10 blocks over 3 give [0, 3), [3, 6), [6, 10). The product is taken in 64 bits so that it
  // cannot overflow.
  return {static_cast<int32_t>(static_cast<int64_t>(c) * blocks / dims),
          static_cast<int32_t>(static_cast<int64_t>(c + 1) * blocks / dims)};
}

std::array<Range, 3> subBoxOf(const BlockLayout& layout, const RankGrid& grid, const std::array<int, 3>& coords) {
  std::array<Range, 3> box;
  for (int a = 0; a < 3; ++a) {
    const auto& axis = layout.axis[static_cast<std::size_t>(a)];
    const BlockSpan s = blockSpanOf(static_cast<int32_t>(axis.size()), grid.dims[a], coords[a]);
    // Needs a non-empty span, which holds while the grid has no more processes than blocks along
    // the axis.
    box[a] = {axis[static_cast<std::size_t>(s.first)].lo, axis[static_cast<std::size_t>(s.last - 1)].hi};
  }
  return box;
}

std::array<int, 3> coordsOfRank(const RankGrid& grid, int rank) {
  const std::array<int, 3>& d = grid.dims;
  // Inverts rank = (x * d[1] + y) * d[2] + z: in a 2 x 3 x 4 grid, rank 18 is at (1, 1, 2).
  return {rank / (d[1] * d[2]), rank / d[2] % d[1], rank % d[2]};
}

}  // namespace mc
