/*
 * Spells crystal settings as text by joining their fields with ',' and ':', with real numbers
 * passed through shortestText().
 */
#include "model/crystalsettings.h"

#include "platform/shortesttext.h"

namespace mc {


const char* orientationModelName(OrientationModel m) {
  switch (m) {
    case OrientationModel::kCubic: return "cubic";
    case OrientationModel::kHexagonal: return "hexagonal";
    // Leaves the switch for the shared return, so a value outside the enumeration also reads
    // "circle".
    case OrientationModel::kCircle: break;
  }
  return "circle";
}

std::string textureText(const Texture& t) {
  if (t.kind == TextureKind::kRandom) return "random";
  return "fibre:" + shortestText(t.direction[0]) + "," + shortestText(t.direction[1]) + "," +
         shortestText(t.direction[2]) + ":" + shortestText(t.spread);
}

std::string particlesText(const ParticleSettings& p) {
  return shortestText(p.fraction) + ":" + std::to_string(p.radius);
}

}  // namespace mc
