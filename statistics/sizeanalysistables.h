// Sizing the statistics of an output step at run start, with the section analysis they
// run: the classic 101 x 101 tables for a box of at most 100 per side, or tables of the
// points of the largest section of the box, allocated once per run, in which each
// section takes its own shape.
#pragma once

#include <cstdint>

#include "model/memorymodel.h"
#include "statistics/averages.h"

namespace mc {

// The section extents a run's tables use: the classic square for a box of at most 100
// per side (unless `runSized`, which tests use to give a small box the tables a large
// one gets), otherwise the largest section's (sectionTablesExtent).
SectionExtent analysisSectionExtent(int32_t NX, int32_t NY, int32_t NZ, bool runSized = false);

// The tables of `t` sized for `e`: the classic ones, or for sections of at most
// e.points points (all zero where the size changes).
void sizeAnalysisTables(AnalysisTables& t, SectionExtent e);

// The memory those tables take is analysisTablesBytes (model/memorymodel.h), which the
// check of a run's memory weighs before they exist.
static_assert(kSectionSide == kClassicSectionSide);

}  // namespace mc
