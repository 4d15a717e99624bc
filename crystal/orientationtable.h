// The text of a run's orientation table, MC/orientations.csv: a header line, then one
// line per orientation number 1..NQ with its unit quaternion (scalar part first, taking
// crystal axes to the box's) and the same rotation as Bunge Euler angles in degrees.
#pragma once

#include <string>
#include <vector>

#include "crystal/quaternion.h"

namespace mc {

inline constexpr const char* kOrientationsHeader = "orientation,q0,q1,q2,q3,phi1,Phi,phi2";

// orientations[q] for q = 1..NQ (entry 0 unused).
std::string orientationTableText(const std::vector<Quat>& orientations);

}  // namespace mc
