// LENSIDES: the perimeter per unit area of a section from the open polylines through
// each grain's corners; writes perim.dat.
#pragma once

#include <array>
#include <cstdint>

#include "app/runparams.h"
#include "platform/files.h"
#include "topology/section.h"

namespace mc {

struct LensidesTables {
  std::array<float, kGrainTable> PERIM{};
};

// Uses NX, NY, NZ and PARAM(DX) of the record for the mean section area.
void LENSIDES(int32_t NGRAIN, int32_t NCORN, const RunParams& params, LensidesTables& t,
              Files& files);

}  // namespace mc
