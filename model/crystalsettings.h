// The crystal model of a run: whether orientation numbers lie on a circle (the classic
// rule) or stand for rotations of a cubic or hexagonal crystal, their texture, the
// inert particles, and the seed of their draws. A value of the run's configuration, kept by checkpoints; the
// default is the classic run.
#pragma once

#include <cstdint>
#include <string>

#include "crystal/texture.h"

namespace mc {

enum class OrientationModel { kCircle, kCubic, kHexagonal };

// Inert particles: a volume fraction of the sites (0: none; accepted 0 < F < 0.5) in
// spheres of `radius` sites (0: single sites), orientation 0, which never change.
struct ParticleSettings {
  double fraction = 0.0;
  int32_t radius = 0;
  bool any() const { return fraction > 0.0; }
  bool operator==(const ParticleSettings&) const = default;
};

struct CrystalSettings {
  OrientationModel model = OrientationModel::kCircle;
  Texture texture;
  // The seed of the orientation draw, fixed at run start from the run's seed (or the
  // clock) so that a continued run rebuilds the same orientations.
  uint64_t seed = 0;
  ParticleSettings particles;
  bool crystalline() const { return model != OrientationModel::kCircle; }
  // The classic run: orientations on the circle and no particles.
  bool classic() const { return !crystalline() && !particles.any(); }
  bool operator==(const CrystalSettings&) const = default;
};

// "circle", "cubic", "hexagonal".
const char* orientationModelName(OrientationModel m);

// The texture as --texture spells it: "random", "fibre:1,1,1:10" (each number in the
// shortest form that reads back to the same value).
std::string textureText(const Texture& t);

// The particles as --particles spells them: "0.05:2" (the fraction as the texture's).
std::string particlesText(const ParticleSettings& p);

}  // namespace mc
