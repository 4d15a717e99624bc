/*
 * Copies the box between the full lattice and a padded one whose cell width follows from NQ.
 * shapeStepLattice must come before loadStepLattice, which takes the size and boundary from L. The
 * load sets width, by which boxOf and storeStepLattice pick the lattice.
 */
#include "engine/steplattice.h"

namespace mc {

BoxView boxOf(const StepLattice& L) {
  switch (L.width) {
    case CellWidth::k8: return L.l8.view();
    case CellWidth::k16: return L.l16.view();
    case CellWidth::k32: break;
  }
  return L.l32.view();
}

CellWidth widthFor(int32_t NQ) {
  return NQ <= 255 ? CellWidth::k8 : NQ <= 65535 ? CellWidth::k16 : CellWidth::k32;
}

void shapeStepLattice(StepLattice& L, int32_t NX, int32_t NY, int32_t NZ, Boundary b) {
  L.NX = NX;
  L.NY = NY;
  L.NZ = NZ;
  L.boundary = b;
  // Strides count the ghost layers: NX=4, NY=3 give sj=6, sk=30, so cell (1,1,1) is at 37.
  L.sj = NX + 2;
  L.sk = L.sj * (NY + 2);
}

void loadStepLattice(const Lattice& IQ, int32_t NQ, StepLattice& L) {
  // A value outside 1..NQ (never one of a run) sends the copy to 32-bit cells, which
  // hold any value.
  const CellWidth width = widthFor(NQ);
  L.l8 = {};
  L.l16 = {};
  L.l32 = {};
  if (width == CellWidth::k8) {
    L.l8.allocate(L.NX, L.NY, L.NZ, L.boundary);
    if (L.l8.copyFromIfFits(IQ, NQ)) {
      L.width = CellWidth::k8;
      return;
    }
    // Frees the failed copy; width is still k8, so the 16-bit branch is skipped.
    L.l8 = {};
  }
  if (width == CellWidth::k16) {
    L.l16.allocate(L.NX, L.NY, L.NZ, L.boundary);
    if (L.l16.copyFromIfFits(IQ, NQ)) {
      L.width = CellWidth::k16;
      return;
    }
    L.l16 = {};
  }
  L.l32.allocate(L.NX, L.NY, L.NZ, L.boundary);
  L.l32.copyFromIfFits(IQ, NQ);
  L.width = CellWidth::k32;
}

void storeStepLattice(const StepLattice& L, Lattice& IQ) {
  switch (L.width) {
    case CellWidth::k8: L.l8.copyTo(IQ); break;
    case CellWidth::k16: L.l16.copyTo(IQ); break;
    case CellWidth::k32: L.l32.copyTo(IQ); break;
  }
}

}  // namespace mc
