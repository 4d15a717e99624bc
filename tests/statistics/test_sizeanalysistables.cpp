// The section tables are sized by the largest section the box has, and hold exactly
// what the memory model counts for them.
#include "statistics/sizeanalysistables.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/addressspacecap.h"
#include "platform/allocationerror.h"
#include "topology/sizetopologytables.h"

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
    bool classic;
    uint64_t points;
  };
  const Case cases[] = {
      {100, 100, 100, true, 101 * 101},  // the classic square
      {20, 18, 16, true, 101 * 101},
      {2048, 1, 1, false, 2048},  // planes normal to z and y: 2048 x 1
      {1, 1, 2048, false, 2048},
      {4, 2048, 4, false, 2048 * 4},  // not 2048 x 2048
      {300, 20, 40, false, 300 * 40},
      {128, 24, 24, false, 128 * 24},
      {32, 128, 64, false, 128 * 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.NX) + " x " + std::to_string(c.NY) + " x " + std::to_string(c.NZ));
    const SectionExtent e = analysisSectionExtent(c.NX, c.NY, c.NZ);
    EXPECT_EQ(e.classic, c.classic);
    EXPECT_EQ(e.points, c.points);
    AnalysisTables t;
    sizeAnalysisTables(t, e);
    EXPECT_EQ(t.topology.INDX.v.size(), c.points);
    EXPECT_EQ(t.topology.INDX.fitted, !c.classic);
    EXPECT_EQ(t.topology.USED.size(), 2 * c.points + 2);
    EXPECT_EQ(heldBytes(t), 6 * 4 * c.points);  // the six int32 grids of the model
    EXPECT_EQ(analysisTablesBytes(e), analysisTablesBytes(c.points, c.classic ? 2 : 1));
    // Every section of the box fits, in its own shape: normal to z (NX x NY), y (NX x NZ)
    // and x (NY x NZ); a grain's extents sum below the table of sums.
    for (const SectionSize s : {SectionSize{c.NX, c.NY}, SectionSize{c.NX, c.NZ}, SectionSize{c.NY, c.NZ}}) {
      t.topology.size = s;
      ASSERT_TRUE(t.topology.IQSEC.fit(s.NX, s.NY));
      ASSERT_TRUE(shapeSectionTables(t.topology));
      for (const Section* g : {&t.topology.IQSEC, &t.topology.INDX, &t.topology.pnts.IBOUND,
                               &t.topology.pnts.MARK}) {
        EXPECT_EQ(g->side, c.classic ? 101 : s.NX);
        EXPECT_EQ(g->columns, c.classic ? 101 : s.NY);
      }
      EXPECT_GT(t.topology.RATIO_OF_SUM.size(), static_cast<std::size_t>(s.NX + s.NY));
    }
    // A section beyond the tables is refused, not written past them.
    t.topology.size = {c.NX + c.NY + c.NZ, 102};
    EXPECT_FALSE(shapeSectionTables(t.topology));
  }
  // Sized again for a smaller box, the big grids go.
  AnalysisTables t;
  sizeAnalysisTables(t, analysisSectionExtent(2048, 64, 8));
  sizeAnalysisTables(t, SectionExtent{});
  EXPECT_EQ(t.topology.INDX.v.size(), 101u * 101u);
  EXPECT_FALSE(t.topology.INDX.fitted);
  EXPECT_EQ(t.topology.INDX.side, 101);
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
    sizeAnalysisTables(t, analysisSectionExtent(2048, 2048, 4));
    ADD_FAILURE() << "the tables of 2048 x 2048 points made under a cap of 64 MiB";
  } catch (const AllocationError& e) {
    EXPECT_EQ(e.what(), "cannot allocate " + sizeText(analysisTablesBytes(2048ull * 2048, 1)) +
                            " for the section tables of 4194304 points: the system refused the memory");
  }
}

}  // namespace
}  // namespace mc
