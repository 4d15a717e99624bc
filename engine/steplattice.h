// The exact engine's copy of the lattice: the box in the padded lattice of the
// narrowest cells that hold every orientation (8, 16 or 32 bits), i fastest, as the
// parallel engine's. Invariant: the lattice of the width in use keeps every ghost cell
// equal to the box site the boundary puts there (PaddedLattice), so a site reads its 26
// neighbours at fixed offsets.
#pragma once

#include <cstdint>

#include "engine/boxview.h"
#include "engine/lattice.h"
#include "engine/paddedlattice.h"
#include "model/boundary.h"

namespace mc {

struct StepLattice {
  int32_t NX = 0, NY = 0, NZ = 0;
  Boundary boundary = Boundary::kClamped;
  CellWidth width = CellWidth::k8;
  // Cell (i, j, k), i = 0..NX+1 and so on, is at i + sj j + sk k.
  int32_t sj = 0, sk = 0;
  // Only the lattice of the width in use holds cells.
  PaddedLattice<uint8_t> l8;
  PaddedLattice<uint16_t> l16;
  PaddedLattice<uint32_t> l32;
  // The plain code, not the vector one, where the step has both (the same results;
  // tests compare them).
  bool portable = false;

  template <class Cell>
  Cell* cells();
  template <class Cell>
  PaddedLattice<Cell>& lattice();
  std::size_t index(int32_t i, int32_t j, int32_t k) const {
    return static_cast<std::size_t>(i + sj * j + sk * k);
  }
  // The orientation number of cell (i, j, k).
  int32_t at(int32_t i, int32_t j, int32_t k) const {
    const std::size_t n = index(i, j, k);
    return width == CellWidth::k8    ? l8.cells[n]
           : width == CellWidth::k16 ? l16.cells[n]
                                     : static_cast<int32_t>(l32.cells[n]);
  }
};

template <>
inline PaddedLattice<uint8_t>& StepLattice::lattice<uint8_t>() { return l8; }
template <>
inline PaddedLattice<uint16_t>& StepLattice::lattice<uint16_t>() { return l16; }
template <>
inline PaddedLattice<uint32_t>& StepLattice::lattice<uint32_t>() { return l32; }
template <class Cell>
inline Cell* StepLattice::cells() {
  return lattice<Cell>().cells.data();
}

// The box of L as a view.
BoxView boxOf(const StepLattice& L);

// The narrowest width that holds 1..NQ.
CellWidth widthFor(int32_t NQ);

// Sets the box, the boundary and the strides; the cells are made by loadStepLattice.
void shapeStepLattice(StepLattice& L, int32_t NX, int32_t NY, int32_t NZ, Boundary b);

// Copies the box of IQ into L, in the cells of widthFor(NQ) (32-bit cells when a value
// lies outside 1..NQ), and fills the ghost layers.
void loadStepLattice(const Lattice& IQ, int32_t NQ, StepLattice& L);

// Copies the box of L back into IQ; nothing outside the box changes.
void storeStepLattice(const StepLattice& L, Lattice& IQ);

// Sets box cell (i, j, k) to q together with every ghost cell that copies it.
template <class Cell>
void setBoundarySite(StepLattice& L, int32_t i, int32_t j, int32_t k, Cell q) {
  L.lattice<Cell>().setGhosts(i, j, k, q);
  L.lattice<Cell>().cells[L.index(i, j, k)] = q;
}

}  // namespace mc
