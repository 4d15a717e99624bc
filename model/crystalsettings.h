// The crystal model of a run: whether orientation numbers lie on a circle (the classic
// rule) or stand for rotations of a cubic or hexagonal crystal, their texture, and the
// seed of their draw. A value of the run's configuration, kept by checkpoints; the
// default is the classic run.
#pragma once

#include <cstdint>
#include <string>

#include "crystal/texture.h"

namespace mc {

enum class OrientationModel { kCircle, kCubic, kHexagonal };

struct CrystalSettings {
  OrientationModel model = OrientationModel::kCircle;
  Texture texture;
  // The seed of the orientation draw, fixed at run start from the run's seed (or the
  // clock) so that a continued run rebuilds the same orientations.
  uint64_t seed = 0;
  bool crystalline() const { return model != OrientationModel::kCircle; }
  bool operator==(const CrystalSettings&) const = default;
};

// "circle", "cubic", "hexagonal".
const char* orientationModelName(OrientationModel m);

// The texture as --texture spells it: "random", "fibre:1,1,1:10".
std::string textureText(const Texture& t);

}  // namespace mc
