// RBYRBAR: every grain's diameter from its longest runs along P and Q, and its ratio
// to the mean grain size; writes rbyr.dat and the result file avgedg.dat.
#pragma once

#include <array>
#include <cstdint>

#include "platform/files.h"
#include "topology/section.h"

namespace mc {

struct RbyrbarTables {
  std::array<float, kGrainTable> SNUM{};
  std::array<int32_t, kGrainTable> RUNP{};
  std::array<int32_t, kGrainTable> MAXP{};
  std::array<int32_t, kGrainTable> RUNQ{};
  std::array<int32_t, kGrainTable> MAXQ{};
  std::array<float, kGrainTable> DGRAIN{};
};

void RBYRBAR(const Section& INDX, int32_t NGRAIN, int32_t MCSTEP, SectionSize size, float DX,
             float DAVG, RbyrbarTables& t, Files& files);

}  // namespace mc
