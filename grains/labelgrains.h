// Grain labelling: the connected regions of equal orientation of a box, numbered 1..N in
// the order of their first site in storage order (x fastest, then y, then z). The box is
// cut into slabs of whole z planes, a few per thread, each taken by the next thread to
// come free; each slab is labelled by union-find, the slabs are joined pairwise across
// their faces, and the numbering is made on all threads at once. Invariant: labels[s] of
// site s = x + nx (y + ny z) is its grain's number; the per-grain tables hold entry 0
// unused.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "grains/gridview.h"
#include "platform/threadteam.h"

namespace mc {

class GrainLabeller {
 public:
  // Labels `in` into `labels` (nx * ny * nz entries) and returns N. `labels` may be the
  // very cells of `in` when `in` is compact: each plane is read before it is written.
  // At most `threads` threads (at least one, at most one per plane, at most the
  // team's). Nothing is allocated once the buffers have grown to the box. With `team`,
  // its threads do the work; without, threads are started for the call.
  int32_t run(const GridView& in, Connectivity c, int threads, std::span<int32_t> labels,
              ThreadTeam* team = nullptr);

  // Leaves the sites of orientation `none` unlabelled (label 0) and numbers the other
  // grains 1..N again in the same order, slabs kept; nothing is done when no grain has
  // that orientation. Returns N.
  int32_t dropOrientation(int32_t none, std::span<int32_t> labels, ThreadTeam* team = nullptr);

  int32_t grains() const { return N_; }
  // Whether the last run left sites unlabelled (dropOrientation found some).
  bool unlabelledSites() const { return dropped_; }
  // The threads of the last run (its slabs are shared among them).
  int threads() const { return threads_; }
  // Orientation and first site (storage index) of grain 1..N.
  const std::vector<int32_t>& orientation() const { return orientation_; }
  const std::vector<int32_t>& firstSite() const { return first_; }
  // Slab k holds the planes slabZ()[k] .. slabZ()[k + 1] - 1, and the grains whose first
  // site lies in it have the labels labelStart()[k] .. labelStart()[k + 1] - 1.
  const std::vector<int32_t>& slabZ() const { return slabZ_; }
  const std::vector<int32_t>& labelStart() const { return labelStart_; }
  // The bytes of the buffers it keeps from run to run.
  std::size_t heldBytes() const;

 private:
  // Slabs a thread on more than one thread.
  static constexpr int kSlabsPerThread = 2;
  int32_t N_ = 0;
  bool dropped_ = false;
  int threads_ = 1;
  std::vector<int32_t> orientation_, first_, slabZ_, labelStart_, roots_, renumber_;
  std::vector<std::vector<int32_t>> ring_;    // per slab: the orientations of the plane below it
  std::vector<std::vector<int32_t>> spare_;   // per thread: a plane of orientations
  std::vector<std::vector<uint16_t>> mask_;   // per slab: matches below its first plane
};

}  // namespace mc
