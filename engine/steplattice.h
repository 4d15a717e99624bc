// The Monte Carlo step's own copy of the lattice: the box padded by one ghost layer on
// every side, k fastest, in the narrowest cells that hold every orientation (8, 16 or
// 32 bits). Invariant: every ghost cell holds the box site that the boundary puts
// there (ghostSource), so a site reads its 26 neighbours at fixed offsets.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/boxview.h"
#include "engine/lattice.h"
#include "model/boundary.h"

namespace mc {

struct StepLattice {
  int32_t NX = 0, NY = 0, NZ = 0;
  Boundary boundary = Boundary::kClamped;
  CellWidth width = CellWidth::k8;
  // Cell (i, j, k), i = 0..NX+1 and so on, is at si i + sj j + k.
  int32_t si = 0, sj = 0;
  // Only the vector of the width in use is filled; each has a few cells of slack at
  // its end, since a block row reads one cell beyond the last layer.
  std::vector<uint8_t> c8;
  std::vector<uint16_t> c16;
  std::vector<uint32_t> c32;
  // The plain copy code, not the vector one (the same cells; tests compare them).
  bool portable = false;

  template <class Cell>
  Cell* cells();
  std::size_t index(int32_t i, int32_t j, int32_t k) const {
    return static_cast<std::size_t>(si * i + sj * j + k);
  }
  // The orientation number of cell (i, j, k).
  int32_t at(int32_t i, int32_t j, int32_t k) const {
    const std::size_t n = index(i, j, k);
    return width == CellWidth::k8    ? c8[n]
           : width == CellWidth::k16 ? c16[n]
                                     : static_cast<int32_t>(c32[n]);
  }
};

template <>
inline uint8_t* StepLattice::cells<uint8_t>() { return c8.data(); }
template <>
inline uint16_t* StepLattice::cells<uint16_t>() { return c16.data(); }
template <>
inline uint32_t* StepLattice::cells<uint32_t>() { return c32.data(); }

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
void setBoundarySite(StepLattice& L, int32_t i, int32_t j, int32_t k, Cell q);

}  // namespace mc
