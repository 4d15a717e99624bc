// The section tables are sized by the largest section the box has, and hold exactly
// what the memory model counts for them.
#include "statistics/sizeanalysistables.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/addressspacecap.h"
#include "platform/allocationerror.h"

namespace mc {
namespace {

// The bytes the tables of `t` hold, counted from the tables themselves.
uint64_t heldBytes(const AnalysisTables& t) {
  const TopologyTables& s = t.topology;
  uint64_t b = 0;
  auto add = [&](const auto& table) { b += table.v.size() * sizeof(table.v[0]); };
  add(s.IQSEC), add(s.INDX), add(s.pnts.IBOUND), add(s.pnts.MARK);
  add(t.gridCopy.IQSEC), add(t.gridCopy.INDX);
  return b;
}

TEST(SizeAnalysisTables, GridsHoldTheLargestSectionOfTheBox) {
  struct Case {
    int32_t NX, NY, NZ;
    SectionExtent extent;
  };
  const Case cases[] = {
      {100, 100, 100, {101, 101}},  // the classic square
      {20, 18, 16, {101, 101}},
      {2048, 1, 1, {2048, 1}},      // planes normal to z and y: 2048 x 1
      {1, 1, 2048, {1, 2048}},
      {300, 20, 40, {300, 40}},
      {128, 24, 24, {128, 24}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.NX) + " x " + std::to_string(c.NY) + " x " + std::to_string(c.NZ));
    const SectionExtent e = analysisSectionExtent(c.NX, c.NY, c.NZ);
    EXPECT_EQ(e, c.extent);
    AnalysisTables t;
    sizeAnalysisTables(t, e);
    const std::size_t points = static_cast<std::size_t>(e.P) * static_cast<std::size_t>(e.Q);
    EXPECT_EQ(t.topology.INDX.v.size(), points);
    EXPECT_EQ(t.topology.INDX.side, e.P);
    EXPECT_EQ(t.topology.INDX.columns, e.Q);
    EXPECT_EQ(t.topology.USED.size(), grainTableEntries(e.P, e.Q, 2, 2));
    // Every section of the box fits: normal to z (NX x NY), y (NX x NZ), x (NY x NZ).
    EXPECT_LE(std::max(c.NX, c.NY), t.topology.INDX.side);
    EXPECT_LE(std::max(c.NY, c.NZ), t.topology.INDX.columns);
    EXPECT_EQ(heldBytes(t), 6 * 4 * points);  // the six int32 grids of the model
  }
  // Sized again for a smaller box, the big grids go.
  AnalysisTables t;
  sizeAnalysisTables(t, {2048, 64});
  sizeAnalysisTables(t, SectionExtent{});
  EXPECT_EQ(t.topology.INDX.v.size(), 101u * 101u);
  EXPECT_EQ(t.topology.RATIO_OF_SUM.size(), 203u);
}

// Tables the system will not give are named with their size, as the memory model
// counts it, in place of a bare std::bad_alloc.
TEST(SizeAnalysisTables, RefusedTablesAreNamedWithTheirSize) {
  if (testing::kSanitized) GTEST_SKIP() << "the sanitizer's reservations leave no room for a cap";
  AnalysisTables t;
  testing::AddressSpaceCap cap(uint64_t{64} << 20);
  ASSERT_TRUE(cap.set());
  try {
    sizeAnalysisTables(t, {2048, 2048});
    ADD_FAILURE() << "the tables of 2048 x 2048 points made under a cap of 64 MiB";
  } catch (const AllocationError& e) {
    EXPECT_EQ(e.what(), "cannot allocate " + sizeText(analysisTablesBytes(2048, 2048)) +
                            " for the section tables of 2048 x 2048 points: the system refused the memory");
  }
}

}  // namespace
}  // namespace mc
