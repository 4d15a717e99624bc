// Which neighbours join two sites of one orientation into one grain: the 6 face, the
// 18 face and edge, or all 26 neighbours; and the one a run takes unless told: the
// grains as the energy sees them.
#pragma once

#include <cstdint>

#include "model/runparams.h"

namespace mc {

enum class Connectivity : uint8_t { k6 = 6, k18 = 18, k26 = 26 };

// A run's grains without a connectivity asked for: joined through all 26 neighbours when
// the energy counts all 26 (NNEIGH 26), so that a diagonal neighbour of equal
// orientation, which costs no energy, belongs to the same grain; through the faces
// otherwise.
constexpr Connectivity defaultGrainConnectivity(int32_t NNEIGH) {
  return NNEIGH == 26 ? Connectivity::k26 : Connectivity::k6;
}
// The same of a record, by the integer form of its NNEIGH that the engines use.
inline Connectivity defaultGrainConnectivity(const RunParams& p) {
  return defaultGrainConnectivity(integerForm(p.param(kNNEIGH)));
}

}  // namespace mc
