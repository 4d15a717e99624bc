// The memory check's count of the lattice is what the engines' padded lattice takes.
#include <gtest/gtest.h>

#include <array>

#include "model/memorymodel.h"
#include "engine/paddedlattice.h"

namespace mc {
namespace {

TEST(PaddedLattice, MemoryModelCountsTheCellsAllocated) {
  for (auto [NX, NY, NZ] : {std::array{1, 1, 1}, std::array{12, 7, 3}, std::array{101, 2, 40}}) {
    PaddedLattice<uint8_t> narrow;
    narrow.allocate(NX, NY, NZ, Boundary::kClamped);
    PaddedLattice<uint16_t> wide;
    wide.allocate(NX, NY, NZ, Boundary::kPeriodic);
    // The cells less the slack after the last row.
    EXPECT_EQ(paddedLatticeBytes(NX, NY, NZ, 1), narrow.cells.size() - 8);
    EXPECT_EQ(paddedLatticeBytes(NX, NY, NZ, 2), (wide.cells.size() - 8) * 2);
  }
}

}  // namespace
}  // namespace mc
