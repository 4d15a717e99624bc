// The random start of one block of the parallel block layout, and the state a block
// carries through a step. The one-process and the MPI engine both fill and step their
// blocks with these, so a start and a step do not depend on how the box is split.
#pragma once

#include <array>
#include <cstdint>

#include "engine/paddedlattice.h"
#include "parallel/blocklayout.h"
#include "parallel/blockstream.h"

namespace mc {

// Block b's sites in `box` (in the lattice's own coordinates), i fastest, each 1 plus
// the block's stream of `key` drawn below NQ.
template <class Cell>
void fillBlock(PaddedLattice<Cell>& L, const std::array<Range, 3>& box, uint64_t key, int32_t b, int32_t NQ) {
  BlockStream r(key, static_cast<uint64_t>(b));
  for (int32_t k = box[2].lo; k <= box[2].hi; ++k)
    for (int32_t j = box[1].lo; j <= box[1].hi; ++j)
      for (int32_t i = box[0].lo; i <= box[0].hi; ++i)
        L.cells[L.index(i, j, k)] = static_cast<Cell>(1 + r.below(static_cast<uint32_t>(NQ)));
}

// A block's stream and counts within a step, one cache line each so that the threads
// working on neighbouring blocks do not share one.
struct alignas(64) BlockState {
  BlockStream rng;
  int64_t accepted = 0;
  int64_t energyChange = 0;  // the step's, in units of kEnergyUnit
};

}  // namespace mc
