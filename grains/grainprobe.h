// The record of one small grain made from the labels around its first site: its sites
// found by a bounded flood fill through the labelling's connectivity, then its volume,
// area, centroid, contact with a clamped box face and its distinct neighbours across
// site faces, exactly as the measuring of the whole box counts them. A box of tiny
// grains keeps no table entry for such grains: each is made again when it is asked
// for. Invariant: a probe reads the labels only; its buffers hold at most limit + 1
// sites and the neighbours of those sites.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "grains/measuregrains.h"
#include "model/boundary.h"
#include "model/connectivity.h"

namespace mc {

// The labels of one analysed box, as the probe reads them.
struct LabelledBox {
  std::span<const int32_t> labels;  // x fastest, then y, then z
  int32_t nx = 0, ny = 0, nz = 0;
  Boundary boundary = Boundary::kClamped;
  Connectivity connectivity = Connectivity::k6;
};

class GrainProbe {
 public:
  explicit GrainProbe(const LabelledBox& box);
  // Finds the sites of grain `label`, whose first site (storage index) is `first`: true
  // when it has at most `limit` sites, then sites() holds them (the first site first).
  bool fill(int32_t label, int32_t first, int32_t limit);
  // After a fill that returned true: the grain's record (its orientation left 0) and its
  // distinct neighbours across site faces (label 0 left out), in neighbours().
  Grain measure(int32_t label, int32_t first);
  // fill and measure in one pass over the sites and their neighbours: true, and the
  // record in `g`, when the grain has at most `limit` sites.
  bool fillAndMeasure(int32_t label, int32_t first, int32_t limit, Grain& g);
  struct Site {
    int32_t index, x, y, z;
  };
  std::span<const Site> sites() const { return sites_; }
  std::span<const int32_t> neighbours() const { return neighbours_; }
  // After measure: the sums of the sites' offsets from the first site along x, y and z
  // (to their nearest images on a periodic box).
  const int64_t (&offsetSums() const)[3] { return offsetSums_; }

 private:
  LabelledBox box_;
  bool periodic_;
  int32_t plane_;
  std::vector<std::array<int8_t, 3>> offsets_;  // the connectivity's, all of them
  std::vector<int32_t> deltas_;  // the same as steps in storage order, off the box faces
  std::vector<char> face_;       // whether the offset crosses a site face
  std::vector<Site> sites_;
  std::vector<int32_t> neighbours_;
  int64_t offsetSums_[3] = {0, 0, 0};
  // The record from the sums of coordinates (plain, or of offsets on a periodic box).
  Grain record(int32_t first, const int64_t (&sum)[3], int64_t area, bool touches);
  // The site one step (dx, dy, dz) from s; index -1 outside a clamped box.
  Site neighbour(const Site& s, int dx, int dy, int dz) const;
  bool inside(const Site& s) const {
    return s.x > 0 && s.y > 0 && s.z > 0 && s.x < box_.nx - 1 && s.y < box_.ny - 1 && s.z < box_.nz - 1;
  }
};

}  // namespace mc
