// The words of the crystal options: --orientations circle|cubic|hexagonal,
// --texture random|fibre:H,K,L:S and --particles F[:R]. Each reader returns "" and sets its value, or what
// is wrong with the text ("is not one of ..."), for a message that names both.
#pragma once

#include <string>

#include "crystal/texture.h"
#include "model/crystalsettings.h"

namespace mc {

std::string readOrientationModel(const std::string& text, OrientationModel& m);
std::string readTexture(const std::string& text, Texture& t);
// --particles F[:R]: F in (0, 0.5), R a whole number of sites, 0 or more.
std::string readParticles(const std::string& text, ParticleSettings& p);

}  // namespace mc
