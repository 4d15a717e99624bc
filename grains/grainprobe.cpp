#include "grains/grainprobe.h"

#include <algorithm>

#include "grains/grainsums.h"

namespace mc {

namespace {

// Coordinate c + d on an axis of n sites; -1 when it leaves a clamped box.
inline int32_t stepAlong(int32_t c, int32_t d, int32_t n, bool periodic) {
  const int32_t r = c + d;
  if (r >= 0 && r < n) return r;
  if (!periodic) return -1;
  return r < 0 ? r + n : r - n;
}

}  // namespace

GrainProbe::GrainProbe(const LabelledBox& box)
    : box_(box), periodic_(box.boundary == Boundary::kPeriodic), plane_(box.nx * box.ny) {
  const int most = box.connectivity == Connectivity::k6 ? 1 : box.connectivity == Connectivity::k18 ? 2 : 3;
  for (int dz = -1; dz <= 1; ++dz)
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int nonzero = (dx != 0) + (dy != 0) + (dz != 0);
        if (nonzero == 0 || nonzero > most) continue;
        offsets_.push_back({static_cast<int8_t>(dx), static_cast<int8_t>(dy), static_cast<int8_t>(dz)});
      }
}

int32_t GrainProbe::neighbour(int32_t x, int32_t y, int32_t z, int dx, int dy, int dz) const {
  const int32_t xn = stepAlong(x, dx, box_.nx, periodic_);
  const int32_t yn = stepAlong(y, dy, box_.ny, periodic_);
  const int32_t zn = stepAlong(z, dz, box_.nz, periodic_);
  if (xn < 0 || yn < 0 || zn < 0) return -1;
  return xn + box_.nx * yn + plane_ * zn;
}

bool GrainProbe::fill(int32_t label, int32_t first, int32_t limit) {
  const int32_t* lab = box_.labels.data();
  sites_.clear();
  sites_.push_back(first);
  for (std::size_t i = 0; i < sites_.size(); ++i) {
    const int32_t s = sites_[i];
    const int32_t x = s % box_.nx, y = (s / box_.nx) % box_.ny, z = s / plane_;
    for (const auto& o : offsets_) {
      const int32_t t = neighbour(x, y, z, o[0], o[1], o[2]);
      if (t < 0 || lab[t] != label) continue;
      if (std::find(sites_.begin(), sites_.end(), t) != sites_.end()) continue;
      if (static_cast<int32_t>(sites_.size()) >= limit) return false;
      sites_.push_back(t);
    }
  }
  return true;
}

Grain GrainProbe::measure(int32_t label, int32_t first) {
  const int32_t* lab = box_.labels.data();
  const int32_t nx = box_.nx, ny = box_.ny, nz = box_.nz;
  // Offsets from the first site on a periodic box, plain coordinates on a clamped one,
  // as the measuring of the whole box sums them.
  const int32_t f = periodic_ ? first : 0;
  const int32_t fx = f % nx, fy = (f / nx) % ny, fz = f / plane_;
  int64_t sx = 0, sy = 0, sz = 0, area = 0;
  bool touches = false;
  neighbours_.clear();
  static constexpr std::array<std::array<int8_t, 3>, 6> kFaces = {
      {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}}};
  for (const int32_t s : sites_) {
    const int32_t x = s % nx, y = (s / nx) % ny, z = s / plane_;
    if (periodic_) {
      sx += nearestImage(x - fx, nx);
      sy += nearestImage(y - fy, ny);
      sz += nearestImage(z - fz, nz);
    } else {
      sx += x;
      sy += y;
      sz += z;
      touches = touches || x == 0 || y == 0 || z == 0 || x == nx - 1 || y == ny - 1 || z == nz - 1;
    }
    for (const auto& o : kFaces) {
      const int32_t t = neighbour(x, y, z, o[0], o[1], o[2]);
      if (t < 0) continue;
      const int32_t nb = lab[t];
      if (nb == label || nb == 0) continue;
      ++area;
      if (std::find(neighbours_.begin(), neighbours_.end(), nb) == neighbours_.end()) neighbours_.push_back(nb);
    }
  }
  Grain g;
  g.volume = static_cast<int32_t>(sites_.size());
  g.faces = static_cast<int32_t>(neighbours_.size());
  g.touchesBox = touches;
  g.area = area;
  g.cx = grainCentroid(fx, sx, g.volume, nx, periodic_);
  g.cy = grainCentroid(fy, sy, g.volume, ny, periodic_);
  g.cz = grainCentroid(fz, sz, g.volume, nz, periodic_);
  return g;
}

}  // namespace mc
