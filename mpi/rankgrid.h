// How P processes share a box's blocks: a grid px x py x pz = P, each process a
// contiguous range of whole blocks along every axis. The grid depends only on the block
// counts and P, so every process computes the same one; each gets at least one block
// along every axis.
#pragma once

#include <array>
#include <cstdint>

#include "parallel/blocklayout.h"

namespace mc {

struct RankGrid {
  std::array<int, 3> dims{1, 1, 1};
};

// The grid of `ranks` processes over `layout` with the least face area between
// processes; std::invalid_argument, naming the box and its blocks, when no grid gives
// every process at least one block along every axis.
RankGrid chooseRankGrid(const BlockLayout& layout, int ranks);

// The blocks [first, last) along one axis of `blocks` that grid coordinate c of
// `dims` processes holds.
struct BlockSpan {
  int32_t first = 0, last = 0;
};
BlockSpan blockSpanOf(int32_t blocks, int dims, int c);

// The grid coordinates of process `rank`, in the order of a Cartesian communicator
// made without reordering (the last axis fastest).
std::array<int, 3> coordsOfRank(const RankGrid& grid, int rank);

// The sites (1-based, inclusive) that coordinates `coords` hold along each axis.
std::array<Range, 3> subBoxOf(const BlockLayout& layout, const RankGrid& grid, const std::array<int, 3>& coords);

}  // namespace mc
