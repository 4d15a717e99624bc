// NUMSIDES: sides, corners and neighbours of every grain along its outline; writes
// side.dat, corners.dat and the result file aveneig.dat, and counts the corner records.
#pragma once

#include <array>
#include <cstdint>

#include "platform/files.h"
#include "topology/section.h"

namespace mc {

struct NumsidesTables {
  std::array<int32_t, kGrainTable> NPTS{};
  std::array<int32_t, kGrainTable> ISIDES{};
  std::array<int32_t, kGrainTable> NSUM{};
  std::array<float, kGrainTable> SEEN{};
  std::array<int32_t, kGrainTable> OUTP{};  // outline of the grain being processed
  std::array<int32_t, kGrainTable> OUTQ{};
};

void NUMSIDES(int32_t NGRAIN, int32_t MCSTEP, const Section& INDX, int32_t& NCORN,
              SectionSize size, NumsidesTables& t, Files& files);

}  // namespace mc
