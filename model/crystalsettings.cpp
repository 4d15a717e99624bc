#include "model/crystalsettings.h"

#include <sstream>

namespace mc {

const char* orientationModelName(OrientationModel m) {
  switch (m) {
    case OrientationModel::kCubic: return "cubic";
    case OrientationModel::kHexagonal: return "hexagonal";
    case OrientationModel::kCircle: break;
  }
  return "circle";
}

std::string textureText(const Texture& t) {
  if (t.kind == TextureKind::kRandom) return "random";
  std::ostringstream o;
  o << "fibre:" << t.direction[0] << "," << t.direction[1] << "," << t.direction[2] << ":" << t.spread;
  return o.str();
}

std::string particlesText(const ParticleSettings& p) {
  std::ostringstream o;
  o << p.fraction << ":" << p.radius;
  return o.str();
}

}  // namespace mc
