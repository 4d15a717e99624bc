// Sizing the statistics of an output step at run start, with the section analysis they
// run: the classic 101 x 101 tables for a box of at most 100 per side, or tables sized
// by the largest box side, allocated once per run.
#pragma once

#include <cstdint>

#include "statistics/averages.h"

namespace mc {

// The section side a run's tables use: kSectionSide for a box of at most 100 per side
// (unless `runSized`, which tests use to give a small box the tables a large one gets),
// otherwise the largest of NX, NY and NZ.
int32_t analysisSectionSide(int32_t NX, int32_t NY, int32_t NZ, bool runSized = false);

// The tables of `t` sized for sections of `side` points per side (all zero where the
// size changes).
void sizeAnalysisTables(AnalysisTables& t, int32_t side);

// The memory the tables of sections of `side` points per side take, in bytes: six
// int32 grids, the per-grain tables of two entries per point (19 int32, 3 float and one
// byte table), the diameter tables (4 int32 and 2 float; two entries per point in the
// classic section, one beyond it) and three float tables of one entry per point.
inline constexpr uint64_t analysisTablesBytes(int32_t side) {
  const uint64_t points = static_cast<uint64_t>(side) * static_cast<uint64_t>(side);
  const uint64_t diameterPer = side > kSectionSide ? 1 : 2;
  return points * (6 * 4 + 2 * (19 * 4 + 3 * 4 + 1) + diameterPer * (4 * 4 + 2 * 4) + 3 * 4);
}

}  // namespace mc
