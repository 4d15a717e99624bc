/*
 * Turns the corner records that NUMSIDES writes into one boundary length per unit area. LENSIDES
 * streams them through addCorner, which carries the previous corner in the tables, and then
 * perimeterPerUnitArea sums and scales the lengths. Records of one grain must be adjacent, in
 * outline order, for its polyline to be measured.
 */
#include "topology/lensides.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "model/units.h"
#include "platform/freeform.h"
#include "topology/workfile.h"

namespace mc {

void startPerimeters(LensidesTables& t) {
  t.PERIM.fill(0.0f);
  t.prevG = t.prevP = t.prevQ = 0;
}

void addCorner(int32_t G, int32_t P, int32_t Q, LensidesTables& t) {
  if (G < 1 || G > kGrainTable)
    throw std::out_of_range("LENSIDES: grain " + std::to_string(G) + " outside the table");
  // A grain's first corner only sets the starting point, and the last is not joined back to it.
  // Corners (3,4) and (6,8) of one grain add 5. The initial prevG of 0 matches no valid grain.
  if (G == t.prevG) {
    const int64_t dp = static_cast<int64_t>(P) - t.prevP;
    const int64_t dq = static_cast<int64_t>(Q) - t.prevQ;
    t.PERIM[G - 1] += std::sqrt(static_cast<float>(dp * dp + dq * dq));
  }
  t.prevG = G;
  t.prevP = P;
  t.prevQ = Q;
}

float perimeterPerUnitArea(int32_t NGRAIN, int32_t NX, int32_t NY, int32_t NZ, float DX,
                           const LensidesTables& t) {
  const int32_t n = NGRAIN < kGrainTable ? NGRAIN : kGrainTable;
  float T = 0.0f;
  for (int32_t G = 1; G <= n; ++G) T += t.PERIM[G - 1];
  // With T = 200 and DX = 0.000001, L is 100 * 0.000001 * 1000 = 0.1 mm.
  const float L = T / 2.0f * DX * 1000.0f;
  return L / sectionAreaMm2(DX, NX, NY, NZ);
}

void LENSIDES(int32_t NGRAIN, int32_t NCORN, const RunParams& params, LensidesTables& t,
              Files& files) {
  WorkUnits units(files, {unit::kCorners, unit::kPerim});
  RecordScanner corners(connectFromStart(files, unit::kCorners, kCornersFile));
  Channel& perim = connectFromStart(files, unit::kPerim, kPerimFile);
  startPerimeters(t);
  for (int32_t i = 1; i <= NCORN; ++i) {
    corners.next("corner record", i);
    const int32_t G = corners.integer("the grain number");
    const int32_t P = corners.integer("P");
    const int32_t Q = corners.integer("Q");
    // Repeats addCorner's range test so that bad input is reported as an IoError naming the file
    // and record.
    if (G < 1 || G > kGrainTable)
      throw IoError(std::string(kCornersFile), "record " + std::to_string(i) + ": grain " +
                                                   std::to_string(G) + " outside 1.." +
                                                   std::to_string(kGrainTable));
    addCorner(G, P, Q, t);
  }
  const float value =
      perimeterPerUnitArea(NGRAIN, params.NX, params.NY, params.NZ, params.param(kDX), t);
  Record rec;
  perim.write(rec.clear().real(value));
  units.close();
}

}  // namespace mc
