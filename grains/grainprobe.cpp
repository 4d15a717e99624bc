/*
 * Rebuilds the record of one grain from a labelled box by flooding outward from its first site
 * instead of looking the grain up. The constructor turns the connectivity into a list of steps,
 * which the flood then walks. The caller either runs fill and then measure, or fillAndMeasure,
 * which does both in one pass; both routes finish in record. Sites, neighbours and offset sums
 * live in member buffers that the next call overwrites, so a probe serves one grain at a time and
 * its spans must be read before then.
 */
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
  // One wrap is enough because the steps are at most one site: with n = 10, c = 0 and d = -1 give
  // 9, and c = 9 and d = 1 give 0.
  return r < 0 ? r + n : r - n;
}

}  // namespace

GrainProbe::GrainProbe(const LabelledBox& box)
    : box_(box), periodic_(box.boundary == Boundary::kPeriodic), plane_(box.nx * box.ny) {
  // The most axes a step may change at once: 1 leaves the 6 face steps, 2 adds the 12 edge steps,
  // 3 adds the 8 corner steps.
  const int most = box.connectivity == Connectivity::k6 ? 1 : box.connectivity == Connectivity::k18 ? 2 : 3;
  for (int dz = -1; dz <= 1; ++dz)
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int nonzero = (dx != 0) + (dy != 0) + (dz != 0);
        if (nonzero == 0 || nonzero > most) continue;
        offsets_.push_back({static_cast<int8_t>(dx), static_cast<int8_t>(dy), static_cast<int8_t>(dz)});
        // With nx = 10 the step (1, -1, 0) is 1 - 10 = -9 in storage order. This holds only where
        // no axis wraps or leaves the box.
        deltas_.push_back(dx + box.nx * dy + plane_ * dz);
        face_.push_back(nonzero == 1);
      }
}

GrainProbe::Site GrainProbe::neighbour(const Site& s, int dx, int dy, int dz) const {
  const int32_t xn = stepAlong(s.x, dx, box_.nx, periodic_);
  const int32_t yn = stepAlong(s.y, dy, box_.ny, periodic_);
  const int32_t zn = stepAlong(s.z, dz, box_.nz, periodic_);
  if (xn < 0 || yn < 0 || zn < 0) return {-1, 0, 0, 0};
  return {xn + box_.nx * yn + plane_ * zn, xn, yn, zn};
}

// sites_ is both the queue and the record of visited sites, so the search in seen grows with the
// square of the grain's size and relies on a small limit. On false, sites_ holds only part of the
// grain.
bool GrainProbe::fill(int32_t label, int32_t first, int32_t limit) {
  const int32_t* lab = box_.labels.data();
  sites_.clear();
  sites_.push_back({first, first % box_.nx, (first / box_.nx) % box_.ny, first / plane_});
  auto seen = [this](int32_t t) {
    for (const Site& v : sites_)
      if (v.index == t) return true;
    return false;
  };
  for (std::size_t i = 0; i < sites_.size(); ++i) {
    // A copy, since push_back below may move the vector's storage.
    const Site s = sites_[i];
    const bool in = inside(s);
    for (std::size_t o = 0; o < deltas_.size(); ++o) {
      // Off the box faces every step stays in the box, the usual case.
      const int32_t t0 = s.index + deltas_[o];
      // The label is read at t0 only when s is inside; at a box face t0 may lie outside the array
      // or on the wrong row.
      if (in && lab[t0] != label) continue;
      const Site t = in ? Site{t0, s.x + offsets_[o][0], s.y + offsets_[o][1], s.z + offsets_[o][2]}
                        : neighbour(s, offsets_[o][0], offsets_[o][1], offsets_[o][2]);
      if (t.index < 0 || lab[t.index] != label || seen(t.index)) continue;
      if (static_cast<int32_t>(sites_.size()) >= limit) return false;
      sites_.push_back(t);
    }
  }
  return true;
}

// Reads the sites left by fill, so label and first must be those of that call.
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
  const std::array<int32_t, 6> faceDelta = {-1, 1, -nx, nx, -plane_, plane_};
  auto faceWith = [&](int32_t nb) {
    if (nb == label || nb == 0) return;
    // Area counts faces and neighbours_ counts grains: a neighbour met across three faces adds 3
    // to the area but one entry to the list.
    ++area;
    if (std::find(neighbours_.begin(), neighbours_.end(), nb) == neighbours_.end()) neighbours_.push_back(nb);
  };
  for (const Site& s : sites_) {
    if (periodic_) {
      sx += nearestImage(s.x - fx, nx);
      sy += nearestImage(s.y - fy, ny);
      sz += nearestImage(s.z - fz, nz);
    } else {
      sx += s.x;
      sy += s.y;
      sz += s.z;
      touches = touches || s.x == 0 || s.y == 0 || s.z == 0 || s.x == nx - 1 || s.y == ny - 1 || s.z == nz - 1;
    }
    if (inside(s)) {
      for (const int32_t d : faceDelta) faceWith(lab[s.index + d]);
      continue;
    }
    for (const auto& o : kFaces) {
      const Site t = neighbour(s, o[0], o[1], o[2]);
      if (t.index >= 0) faceWith(lab[t.index]);
    }
  }
  const int64_t sum[3] = {sx, sy, sz};
  return record(first, sum, area, touches);
}

Grain GrainProbe::record(int32_t first, const int64_t (&sum)[3], int64_t area, bool touches) {
  const int32_t nx = box_.nx, ny = box_.ny, nz = box_.nz;
  const int32_t f = periodic_ ? first : 0;
  const int32_t fx = f % nx, fy = (f / nx) % ny, fz = f / plane_;
  Grain g;
  g.volume = static_cast<int32_t>(sites_.size());
  if (periodic_) {
    offsetSums_[0] = sum[0], offsetSums_[1] = sum[1], offsetSums_[2] = sum[2];
  } else {
    const int32_t x0 = first % nx, y0 = (first / nx) % ny, z0 = first / plane_;
    // Plain coordinates become offsets from the first site: x = 3, 4, 5 with x0 = 3 sum to 12, and
    // 12 - 3 * 3 = 3.
    offsetSums_[0] = sum[0] - int64_t{g.volume} * x0;
    offsetSums_[1] = sum[1] - int64_t{g.volume} * y0;
    offsetSums_[2] = sum[2] - int64_t{g.volume} * z0;
  }
  g.faces = static_cast<int32_t>(neighbours_.size());
  g.touchesBox = touches;
  g.area = area;
  g.cx = grainCentroid(fx, sum[0], g.volume, nx, periodic_);
  g.cy = grainCentroid(fy, sum[1], g.volume, ny, periodic_);
  g.cz = grainCentroid(fz, sum[2], g.volume, nz, periodic_);
  return g;
}

// On false, g and the offset sums keep their earlier values, while sites_ and neighbours_ are left
// partly filled.
bool GrainProbe::fillAndMeasure(int32_t label, int32_t first, int32_t limit, Grain& g) {
  const int32_t* lab = box_.labels.data();
  const int32_t nx = box_.nx, ny = box_.ny, nz = box_.nz;
  const int32_t f = periodic_ ? first : 0;
  const int32_t fx = f % nx, fy = (f / nx) % ny, fz = f / plane_;
  int64_t sx = 0, sy = 0, sz = 0, area = 0;
  bool touches = false;
  sites_.clear();
  neighbours_.clear();
  sites_.push_back({first, first % nx, (first / nx) % ny, first / plane_});
  for (std::size_t i = 0; i < sites_.size(); ++i) {
    const Site s = sites_[i];
    if (periodic_) {
      sx += nearestImage(s.x - fx, nx);
      sy += nearestImage(s.y - fy, ny);
      sz += nearestImage(s.z - fz, nz);
    } else {
      sx += s.x;
      sy += s.y;
      sz += s.z;
      touches = touches || s.x == 0 || s.y == 0 || s.z == 0 || s.x == nx - 1 || s.y == ny - 1 || s.z == nz - 1;
    }
    const bool in = inside(s);
    for (std::size_t o = 0; o < deltas_.size(); ++o) {
      // A site before the first in storage order is of another grain: off the box
      // faces, the first site looks back across its faces only, for the area.
      if (in && i == 0 && deltas_[o] < 0 && !face_[o]) continue;
      // Inside the box only the index is needed to read the label; the coordinates are worked out
      // below, once the site proves to be new.
      const Site t = in ? Site{s.index + deltas_[o], 0, 0, 0} : neighbour(s, offsets_[o][0], offsets_[o][1], offsets_[o][2]);
      if (t.index < 0) continue;
      const int32_t nb = lab[t.index];
      if (nb == label) {
        if (std::any_of(sites_.begin(), sites_.end(), [&t](const Site& v) { return v.index == t.index; })) continue;
        if (static_cast<int32_t>(sites_.size()) >= limit) return false;
        sites_.push_back(in ? Site{t.index, s.x + offsets_[o][0], s.y + offsets_[o][1], s.z + offsets_[o][2]} : t);
        continue;
      }
      // Edge and corner steps can extend the grain but share no face, so they add neither area nor
      // a neighbour.
      if (!face_[o] || nb == 0) continue;
      ++area;
      if (std::find(neighbours_.begin(), neighbours_.end(), nb) == neighbours_.end()) neighbours_.push_back(nb);
    }
  }
  const int64_t sum[3] = {sx, sy, sz};
  g = record(first, sum, area, touches);
  return true;
}

}  // namespace mc
