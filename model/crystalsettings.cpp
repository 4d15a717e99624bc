#include "model/crystalsettings.h"

#include <charconv>

namespace mc {

namespace {

// The shortest text that reads back to the same value, so that a record repeats it.
std::string shortestReal(double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

}  // namespace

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
  return "fibre:" + shortestReal(t.direction[0]) + "," + shortestReal(t.direction[1]) + "," +
         shortestReal(t.direction[2]) + ":" + shortestReal(t.spread);
}

std::string particlesText(const ParticleSettings& p) {
  return shortestReal(p.fraction) + ":" + std::to_string(p.radius);
}

}  // namespace mc
