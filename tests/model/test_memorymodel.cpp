// The memory a parallel run is estimated to need, and the budget it leaves the grain
// statistics.
#include "model/memorymodel.h"

#include <gtest/gtest.h>

namespace mc {
namespace {

constexpr uint64_t kGiB = 1ull << 30;

RunParams box2048(float NQ, float NOUTPUT) {
  RunParams p;
  loadBuiltinTable(p);
  p.param(kNX) = p.param(kNY) = p.param(kNZ) = 2048;
  p.param(kNQ) = NQ;
  p.param(kNOUTPUT) = NOUTPUT;
  return p;
}

TEST(MemoryModel, CountsTheCellsTheOrientationsNeedAndTheTablesOfOutputSteps) {
  // 16-bit cells above NQ 255, one ghost layer on every side.
  const RunMemory wide = runMemory(box2048(1000, 1000));
  EXPECT_EQ(wide.cellBytes, 2);
  EXPECT_EQ(wide.lattice, 2050ull * 2050 * 2050 * 2);
  EXPECT_EQ(wide.tables, 0u);  // NOUTPUT beyond NITER: no output step
  EXPECT_EQ(wide.grains, 32ull * 2048 * 2048 * 2048);
  const RunMemory narrow = runMemory(box2048(255, 10));
  EXPECT_EQ(narrow.cellBytes, 1);
  EXPECT_EQ(narrow.lattice, wide.lattice / 2);
  EXPECT_EQ(narrow.tables, 2048ull * 2048 * (24 + 2 * 89 + 24 + 12));
  // A small box takes the classic tables, with two diameter entries a point.
  RunParams small;
  loadBuiltinTable(small);
  EXPECT_EQ(runMemory(small).tables, analysisTablesBytes(SectionExtent{}));
  EXPECT_EQ(analysisTablesBytes(SectionExtent{}), 101ull * 101 * (24 + 2 * 89 + 2 * 24 + 12));
  // The tables hold the points of the largest section, whatever the shape of the box,
  // and only a record with output steps has them.
  constexpr uint64_t kPerPoint = 24 + 2 * 89 + 24 + 12;
  constexpr uint64_t kClassic = 101ull * 101 * (24 + 2 * 89 + 2 * 24 + 12);
  struct Box {
    float NX, NY, NZ, NOUTPUT;
    uint64_t tables;
  };
  for (const Box& b : {Box{2048, 1, 1, 10, 2048 * kPerPoint},  // 966 MB as the side squared
                       Box{1, 1, 2048, 10, 2048 * kPerPoint},
                       Box{4, 2048, 4, 10, 2048 * 4 * kPerPoint},  // y-long: 998 MB before
                       Box{2048, 4, 4, 10, 2048 * 4 * kPerPoint},
                       Box{4, 4, 2048, 10, 2048 * 4 * kPerPoint},
                       Box{2048, 64, 8, 10, 2048 * 64 * kPerPoint},
                       Box{32, 128, 64, 10, 128 * 64 * kPerPoint},
                       Box{300, 100, 100, 10, 300 * 100 * kPerPoint},
                       Box{102, 1, 1, 10, 102 * kPerPoint},
                       Box{2048, 1, 1, 1e6f, 0},  // NOUTPUT beyond NITER
                       Box{101, 101, 101, 10, kClassic},
                       Box{100, 100, 100, 10, kClassic}}) {
    RunParams p;
    loadBuiltinTable(p);
    p.param(kNX) = b.NX;
    p.param(kNY) = b.NY;
    p.param(kNZ) = b.NZ;
    p.param(kNITER) = 100;
    p.param(kNOUTPUT) = b.NOUTPUT;
    EXPECT_EQ(runMemory(p).tables, b.tables) << b.NX << " x " << b.NY << " x " << b.NZ;
  }
  // Negative sides count as empty.
  small.param(kNX) = -5;
  EXPECT_EQ(runMemory(small).NX, 0);
  EXPECT_EQ(runMemory(small).grains, 0u);
}

// Which part first takes a run beyond three quarters of the memory, at the bounds.
TEST(MemoryModel, ShortfallAtTheBoundsOfEachPart) {
  const RunMemory m = runMemory(box2048(1000, 10));
  const uint64_t lattice = m.lattice, tables = m.lattice + m.tables,
                 grains = m.lattice + m.tables + m.grains;
  // The least memory whose three quarters hold `bytes`.
  auto least = [](uint64_t bytes) { return (bytes + 2) / 3 * 4; };
  struct Case {
    uint64_t memory;
    bool grains;
    MemoryShortfall expected;
  };
  const Case cases[] = {
      {0, true, MemoryShortfall::kNone},  // not known: no bound
      {least(lattice) - 4, false, MemoryShortfall::kLattice},
      {least(lattice), false, MemoryShortfall::kWithTables},
      {least(tables) - 4, false, MemoryShortfall::kWithTables},
      {least(tables), false, MemoryShortfall::kNone},
      {least(tables), true, MemoryShortfall::kWithGrains},
      {least(grains) - 4, true, MemoryShortfall::kWithGrains},
      {least(grains), true, MemoryShortfall::kNone},
      {least(lattice) - 4, true, MemoryShortfall::kLattice},
  };
  for (const Case& c : cases)
    EXPECT_EQ(memoryShortfall(m, c.memory, c.grains), c.expected) << c.memory << " " << c.grains;
}

// The grain budget is what the check leaves them: three quarters of the memory less the
// lattice and the section tables; no less than the check's 32 bytes a site.
TEST(MemoryModel, GrainBudgetIsWhatTheCheckLeaves) {
  const RunParams p = box2048(1000, 10);
  const uint64_t lattice = 2048ull * 2048 * 2048 * 2;
  const uint64_t withTables = 400 * kGiB / 4 * 3 - grainBudgetBytes(p, 400 * kGiB);
  EXPECT_GT(withTables, lattice);
  EXPECT_LT(withTables, lattice + 2 * kGiB);  // the tables of a 2048 x 2048 section: about 1 GiB
  EXPECT_EQ(grainBudgetBytes(p, 23 * kGiB), 32ull * 2048 * 2048 * 2048);
  EXPECT_EQ(grainBudgetBytes(p, 0), 0u);
}

}  // namespace
}  // namespace mc
