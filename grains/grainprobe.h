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
  std::span<const int32_t> sites() const { return sites_; }
  std::span<const int32_t> neighbours() const { return neighbours_; }

 private:
  LabelledBox box_;
  bool periodic_;
  int32_t plane_;
  std::vector<std::array<int8_t, 3>> offsets_;  // the connectivity's, all of them
  std::vector<int32_t> sites_, neighbours_;
  // The index of the site one step (dx, dy, dz) from (x, y, z); -1 outside a clamped box.
  int32_t neighbour(int32_t x, int32_t y, int32_t z, int dx, int dy, int dz) const;
};

}  // namespace mc
