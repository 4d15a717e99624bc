// The words of the crystal options: --orientations circle|cubic|hexagonal and
// --texture random|fibre:H,K,L:S. Each reader returns "" and sets its value, or what
// is wrong with the text ("is not one of ..."), for a message that names both.
#pragma once

#include <string>

#include "crystal/texture.h"
#include "model/crystalsettings.h"

namespace mc {

std::string readOrientationModel(const std::string& text, OrientationModel& m);
std::string readTexture(const std::string& text, Texture& t);

}  // namespace mc
