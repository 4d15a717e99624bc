// The XDMF description of the HDF5 lattice file: a temporal collection of uniform
// grids, one an output step (its time the step), each a 3DCoRectMesh of NX x NY x NZ
// cells of spacing DX from the origin, with the cell attributes "orientation" and, when
// the step has them, "grain_id", read from the step's group of the HDF5 file (its
// datasets NZ x NY x NX, unsigned integers of 8, 16 or 32 bits).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "output/compresscells.h"

namespace mc {

// The group of an output step ("step_0010").
std::string hdf5StepGroup(int32_t step);

// What the XDMF description says of one output step in the file.
struct Hdf5Step {
  int32_t step = 0;
  CellType orientation = CellType::kU8;
  bool hasGrainId = false;
  CellType grainId = CellType::kU8;
};
// The XDMF text of the steps of a box NX x NY x NZ of spacing DX in `h5` (its name
// beside the description).
std::string xdmfText(const std::vector<Hdf5Step>& steps, int32_t NX, int32_t NY, int32_t NZ, float DX,
                     const std::string& h5);

}  // namespace mc
