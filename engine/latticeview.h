// A read-only view of a lattice of any box (the parallel engine's, beyond IQ's 100 per
// side), for the measurements that read sites one at a time: view(i, j, k) is the
// orientation of the box site (i, j, k), 1-based.
#pragma once

#include <cstdint>

namespace mc {

struct LatticeView {
  const void* lattice = nullptr;
  int32_t (*read)(const void*, int32_t, int32_t, int32_t) = nullptr;
  int32_t operator()(int32_t i, int32_t j, int32_t k) const { return read(lattice, i, j, k); }
};

}  // namespace mc
