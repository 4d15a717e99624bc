// The orientations of one dataset of an HDF5 file held in memory: a 3-D integer dataset
// of any integer type with the dimensions (NZ, NY, NX), x varying fastest, as the 3-D
// microstructure tools store a voxel volume; an attribute `step` of the dataset or of
// its group gives the step. Read only in a build with HDF5 (MCGRAIN_HDF5); elsewhere
// every HDF5 file is refused with a message saying so.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "input/latticeimage.h"

namespace mc {

// Whether the bytes begin with the HDF5 signature.
bool looksLikeHdf5(std::span<const uint8_t> bytes);

// The dataset at `path` ("/step_0020/orientation"); sides above `maxSide` are refused.
LatticeImage parseHdf5Lattice(std::span<const uint8_t> bytes, std::string_view path, int32_t maxSide);

}  // namespace mc
