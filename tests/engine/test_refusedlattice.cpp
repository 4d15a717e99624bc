// A lattice the system will not give ends the run with a message naming the lattice and
// its size, not a bare std::bad_alloc, and leaves no half-made lattice behind.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/paddedlattice.h"
#include "platform/addressspacecap.h"
#include "platform/allocationerror.h"

namespace mc {
namespace {

TEST(RefusedLattice, NamesTheLatticeAndItsSize) {
  if (testing::kSanitized) GTEST_SKIP() << "the sanitizer's reservations leave no room for a cap";
  PaddedLattice<uint16_t> l;
  {
    testing::AddressSpaceCap cap(uint64_t{256} << 20);
    ASSERT_TRUE(cap.set());
    try {
      l.allocate(1000, 1000, 1000, Boundary::kClamped);
      ADD_FAILURE() << "1.9 GiB allocated under a cap of 256 MiB";
    } catch (const AllocationError& e) {
      EXPECT_STREQ(e.what(),
                   "cannot allocate 1.9 GiB for the lattice of 1000 x 1000 x 1000 sites in 16-bit cells: "
                   "the system refused the memory");
      EXPECT_EQ(e.bytes(), (1002ull * 1002 * 1002 + 8) * 2);
    }
  }
  EXPECT_TRUE(l.cells.empty());
  // Outside the cap the same object still allocates.
  l.allocate(4, 3, 2, Boundary::kPeriodic);
  EXPECT_EQ(l.cells.size(), 6u * 5 * 4 + 8);
}

}  // namespace
}  // namespace mc
