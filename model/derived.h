// The physical quantities a run derives from its parameters, written once here so that
// the run start, the perimeter measure and the checks made before a run compute them
// the same way, operation for operation, in 32-bit reals.
#pragma once

#include <cstdint>

#include "model/runparams.h"

namespace mc {

// Boltzmann constant in J/K, with the program's own rounding.
inline constexpr float BOLTZ = 1.38e-23f;

// EBOND: the boundary energy of one unlike bond, GAMMA / (ATOMSPA x ZCOORD).
inline float bondEnergy(const RunParams& p) {
  return p.param(kGAMMA) / (p.param(kATOMSPA) * p.param(kZCOORD));
}

// BETAJ: EBOND / (TEMPK x BOLTZ).
inline float reducedBondEnergy(float EBOND, const RunParams& p) {
  return EBOND / (p.param(kTEMPK) * BOLTZ);
}

// The mean number of sites of the three section orientations, (XY + YZ + ZX) / 3.
inline int64_t meanSectionSites(int32_t NX, int32_t NY, int32_t NZ) {
  const int64_t x = NX, y = NY, z = NZ;
  return (x * y + y * z + z * x) / 3;
}

// The mean section area in mm^2 that the perimeter per unit area divides by.
inline float sectionAreaMm2(float DX, int32_t NX, int32_t NY, int32_t NZ) {
  const float A = static_cast<float>(meanSectionSites(NX, NY, NZ));
  const float mm = DX * 1000.0f;
  return mm * mm * A;
}

// One lattice spacing in micrometres, the scale of every grain size.
inline float spacingMicrometres(float DX) { return DX * 1.0E6f; }

}  // namespace mc
