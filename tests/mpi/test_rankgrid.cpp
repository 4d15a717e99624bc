// The grid of processes over a box's blocks: every process gets whole blocks, at least
// one along every axis, the spans tile the axis, and a box with too few blocks is
// refused with a message naming the box and its blocks.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "mpi/rankgrid.h"

namespace mc {
namespace {

TEST(RankGrid, SpansTileEveryAxisWithWholeBlocks) {
  struct Case {
    int32_t NX, NY, NZ, side;
    int ranks;
    std::array<int, 3> dims;
  };
  const Case cases[] = {
      {16, 12, 10, 4, 1, {1, 1, 1}},
      {16, 12, 10, 4, 2, {2, 1, 1}},   // the smallest cut face, 12 x 10
      {16, 12, 10, 4, 4, {2, 2, 1}},   // 12 x 10 + 16 x 10 beats every other grid of four
      {9, 7, 11, 3, 6, {2, 1, 3}},     // uneven blocks of 3 x 2 x 3
      {64, 64, 64, 32, 8, {2, 2, 2}},  // one block per process
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.NX << "x" << c.NY << "x" << c.NZ << " on " << c.ranks);
    const BlockLayout layout = makeBlockLayout(c.NX, c.NY, c.NZ, c.side);
    const RankGrid grid = chooseRankGrid(layout, c.ranks);
    EXPECT_EQ(grid.dims, c.dims);
    for (int a = 0; a < 3; ++a) {
      const auto blocks = static_cast<int32_t>(layout.axis[static_cast<std::size_t>(a)].size());
      int32_t next = 1;
      for (int p = 0; p < grid.dims[a]; ++p) {
        const BlockSpan s = blockSpanOf(blocks, grid.dims[a], p);
        EXPECT_LT(s.first, s.last) << "axis " << a << " process " << p;
        std::array<int, 3> coords{0, 0, 0};
        coords[a] = p;
        const Range r = subBoxOf(layout, grid, coords)[a];
        EXPECT_EQ(r.lo, next);
        EXPECT_EQ(r.lo, layout.axis[static_cast<std::size_t>(a)][static_cast<std::size_t>(s.first)].lo);
        next = r.hi + 1;
      }
      EXPECT_EQ(next, (a == 0 ? c.NX : a == 1 ? c.NY : c.NZ) + 1) << "axis " << a;
    }
  }
}

TEST(RankGrid, RefusesABoxWithFewerBlocksThanProcesses) {
  // 2 x 1 x 1 blocks: two processes fit, three do not (3 is prime and only X has two).
  const BlockLayout layout = makeBlockLayout(64, 32, 32, 32);
  EXPECT_EQ(chooseRankGrid(layout, 2).dims, (std::array<int, 3>{2, 1, 1}));
  try {
    chooseRankGrid(layout, 3);
    FAIL() << "no refusal";
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(std::string(e.what()),
              "the run cannot start on 3 processes: the box 64 x 32 x 32 has 2 x 1 x 1 blocks, and every "
              "process needs at least one block along every axis");
  }
}

}  // namespace
}  // namespace mc
