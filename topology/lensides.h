// LENSIDES: the perimeter per unit area of a section from the open polylines through
// each grain's corners; writes perim.dat. The corner walk (addCorner) and the final
// value (perimeterPerUnitArea) work in memory.
#pragma once

#include <array>
#include <cstdint>

#include "model/derived.h"  // meanSectionSites, the section area
#include "model/runparams.h"
#include "platform/files.h"
#include "topology/section.h"

namespace mc {

// PERIM is indexed by grain number G at [G - 1]; the previous corner record read is
// kept with it (G = 0: none yet).
struct LensidesTables {
  std::array<float, kGrainTable> PERIM{};
  int32_t prevG = 0, prevP = 0, prevQ = 0;
};

// Uses NX, NY, NZ and PARAM(DX) of the record for the mean section area.
void LENSIDES(int32_t NGRAIN, int32_t NCORN, const RunParams& params, LensidesTables& t,
              Files& files);

// Clears PERIM and forgets the previous record.
void startPerimeters(LensidesTables& t);

// One corner record: when it belongs to the grain of the previous record, the straight
// distance between the two points is added to PERIM(G). A grain number outside the
// table raises std::out_of_range.
void addCorner(int32_t G, int32_t P, int32_t Q, LensidesTables& t);

// T = PERIM(1) + ... + PERIM(NGRAIN) in 32 bits; L = T / 2 * DX * 1000 (mm);
// A = (NX*NY + NY*NZ + NZ*NX) / 3 in integer division; S = (DX*1000)^2 * A (mm^2);
// the result is L / S in mm/mm^2.
float perimeterPerUnitArea(int32_t NGRAIN, int32_t NX, int32_t NY, int32_t NZ, float DX,
                           const LensidesTables& t);


}  // namespace mc
