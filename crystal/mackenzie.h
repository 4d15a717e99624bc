// The distribution of disorientation angles between two uniformly random orientations
// of a crystal (Mackenzie's distribution for the cubic case), computed: in 1-degree
// classes 0..180, the fraction of random pairs whose disorientation falls in each. The
// fractions sum to 1; for cubic crystals none lies above 62.8 degrees.
#pragma once

#include <vector>

#include "crystal/crystalsymmetry.h"

namespace mc {

// Entry c: the fraction in [c, c + 1) degrees, c = 0..179.
std::vector<double> randomDisorientationClasses(CrystalSymmetry s);

}  // namespace mc
