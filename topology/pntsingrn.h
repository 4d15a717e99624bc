// PNTSINGRN: the boundary points of every grain of a labelled section and their
// outlines, written to the working files boundgrns.dat, grnnum.dat and nogrns.dat.
#pragma once

#include <array>
#include <cstdint>

#include "platform/files.h"
#include "topology/section.h"

namespace mc {

struct PntsingrnTables {
  Section IBOUND;
  Section MARK;  // all zero between grains and between calls
  std::array<int32_t, kGrainTable> NBND{};
  std::array<int32_t, kGrainTable> PB{};
  std::array<int32_t, kGrainTable> QB{};
  std::array<int32_t, kGrainTable> NPTS{};
};

void PNTSINGRN(const Section& INDX, int32_t NGRAIN, int32_t MCSTEP, SectionSize size,
               PntsingrnTables& t, Files& files);

}  // namespace mc
