// A read-only view of a box of orientation numbers, so that the grain analysis works on
// any lattice layout: the exact engine's padded 101^3 array as well as a compact box of
// another size. Site (x, y, z), counted from 0, is cells[x + y * strideY + z * strideZ];
// every orientation number must be >= 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/boundary.h"
#include "model/connectivity.h"

namespace mc {

struct GridView {
  const int32_t* cells = nullptr;  // the site (0, 0, 0) of the box
  int32_t nx = 0, ny = 0, nz = 0;
  std::ptrdiff_t strideY = 0, strideZ = 0;
  Boundary boundary = Boundary::kClamped;

  int32_t at(int32_t x, int32_t y, int32_t z) const { return cells[x + y * strideY + z * strideZ]; }
  std::size_t sites() const {
    return static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny) * static_cast<std::size_t>(nz);
  }
};

// A compact box (x fastest, then y, then z) seen as a grid.
inline GridView compactGrid(const int32_t* cells, int32_t nx, int32_t ny, int32_t nz, Boundary b) {
  return GridView{cells, nx, ny, nz, nx, static_cast<std::ptrdiff_t>(nx) * ny, b};
}


}  // namespace mc
