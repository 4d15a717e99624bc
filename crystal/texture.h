// A texture: how the orientations of a run are distributed. Random is uniform on the
// rotations; a fibre scatters the crystal direction [H K L] (Cartesian, in the crystal's
// axes) about the box's z axis with a Gaussian tilt of `spread` degrees, with a uniform
// turn about z.
#pragma once

#include <array>

namespace mc {

enum class TextureKind { kRandom, kFibre };

struct Texture {
  TextureKind kind = TextureKind::kRandom;
  std::array<double, 3> direction{0.0, 0.0, 1.0};  // [H K L], not all 0
  double spread = 0.0;                              // degrees, 0..180
  bool operator==(const Texture&) const = default;
};

}  // namespace mc
