// The cells an output step's lattice files hold, read from where they are: the engine's
// lattice (the orientations alone) or the grain analysis' labels of the step (the
// orientations through each grain's orientation, and the grain ids). A reader fills a
// run of sites in storage order (x fastest, then y, then z) and may be called from many
// threads at once; the lattice behind it must not change while it is used.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "engine/boxview.h"

namespace mc {

// Fills out[n] with the value of site first + n.
using CellReader = std::function<void(int64_t first, std::span<uint32_t> out)>;

struct FileCells {
  int32_t NX = 0, NY = 0, NZ = 0;
  CellReader orientation;
  uint32_t orientationMax = 0;  // no orientation is larger (the record's NQ)
  CellReader grainId;           // empty: the step has no grain ids
  uint32_t grainIdMax = 0;      // the step's number of grains
  int64_t sites() const { return static_cast<int64_t>(NX) * NY * NZ; }
};

// The orientations of the box of `view`, none above NQ.
FileCells cellsOfView(const BoxView& view, int32_t NQ);
// The orientations and grain ids of a box of NX x NY x NZ labelled sites: labels[s] is
// the grain (1..grains) of site s, orientationOfGrain[g] the orientation of grain g.
FileCells cellsOfLabels(std::span<const int32_t> labels, std::span<const int32_t> orientationOfGrain,
                           int32_t grains, int32_t NX, int32_t NY, int32_t NZ, int32_t NQ);

}  // namespace mc
