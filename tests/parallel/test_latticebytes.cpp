// The memory check's count of the lattice is what the parallel engine's lattice takes.
#include <gtest/gtest.h>

#include <array>

#include "model/memorymodel.h"
#include "parallel/celllattice.h"

namespace mc {
namespace {

TEST(CellLattice, MemoryModelCountsTheCellsAllocated) {
  for (auto [NX, NY, NZ] : {std::array{1, 1, 1}, std::array{12, 7, 3}, std::array{101, 2, 40}}) {
    CellLattice<uint8_t> narrow;
    narrow.allocate(NX, NY, NZ, Boundary::kClamped);
    CellLattice<uint16_t> wide;
    wide.allocate(NX, NY, NZ, Boundary::kPeriodic);
    // The cells less the slack after the last row.
    EXPECT_EQ(paddedLatticeBytes(NX, NY, NZ, 1), narrow.cells.size() - 8);
    EXPECT_EQ(paddedLatticeBytes(NX, NY, NZ, 2), (wide.cells.size() - 8) * 2);
    EXPECT_EQ(paddedLatticeBytes(NX, NY, NZ, 2), cellLatticeBytes(NX, NY, NZ, 2));
  }
  EXPECT_EQ(paddedLatticeBytes(2048, 2048, 2048, 2), cellLatticeBytes(2048, 2048, 2048, 2));
}

}  // namespace
}  // namespace mc
