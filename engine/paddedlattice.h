// The lattice both engines step on: one cell of 8, 16 or 32 bits per site, in a box
// padded by one ghost layer on every side (index i + px (j + py k), i = 0..NX+1
// fastest), with a few cells of slack at the end, since a block row reads one cell
// beyond the last layer. Invariant: every ghost cell holds the box site that the
// boundary (clamped or periodic) puts there, so each site reads its 26 neighbours at
// fixed offsets; set() keeps the ghosts of a face site current.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/boxview.h"
#include "engine/lattice.h"
#include "model/boundary.h"

namespace mc {

template <class Cell>
struct PaddedLattice {
  int32_t NX = 0, NY = 0, NZ = 0;
  Boundary boundary = Boundary::kClamped;
  std::ptrdiff_t px = 0, py = 0;  // padded extents in X and Y
  std::vector<Cell> cells;
  std::array<std::ptrdiff_t, 27> off{};  // offset of neighbour-list entry n = 1..26

  void allocate(int32_t nx, int32_t ny, int32_t nz, Boundary b);

  std::ptrdiff_t index(int32_t i, int32_t j, int32_t k) const {
    return i + px * (j + py * static_cast<std::ptrdiff_t>(k));
  }
  Cell at(int32_t i, int32_t j, int32_t k) const { return cells[index(i, j, k)]; }
  // The value of neighbour-list entry n of site (i, j, k).
  Cell neighbour(int32_t i, int32_t j, int32_t k, int n) const {
    return cells[index(i, j, k) + off[n]];
  }

  // Writes a box site and the ghost cells that show it.
  void set(int32_t i, int32_t j, int32_t k, Cell q) {
    cells[index(i, j, k)] = q;
    if (onFace(i, j, k)) setGhosts(i, j, k, q);
  }
  bool onFace(int32_t i, int32_t j, int32_t k) const {
    return i == 1 || j == 1 || k == 1 || i == NX || j == NY || k == NZ;
  }
  void setGhosts(int32_t i, int32_t j, int32_t k, Cell q);
  // Fills every ghost cell from the box (after the box was written directly).
  void refreshGhosts();

  void copyTo(Lattice& IQ) const;     // the box into IQ (box sides at most 100)
  // The box of IQ when every value of IQ's box lies in 1..top (any value for 32-bit cells);
  // false, with the cells undefined, when one does not.
  bool copyFromIfFits(const Lattice& IQ, int32_t top);
  BoxView view() const;
};

extern template struct PaddedLattice<uint8_t>;
extern template struct PaddedLattice<uint16_t>;
extern template struct PaddedLattice<uint32_t>;


}  // namespace mc
