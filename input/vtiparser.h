// The orientations of a VTK XML image data file (.vti) held in memory: one integer
// array of the cell or point data (any integer type, ASCII, inline base64 raw or
// zlib-compressed in VTK's block layout, or appended raw or base64), in one or more
// pieces that together cover the whole extent. Nothing is taken in part: a file that
// does not read whole throws LatticeFormatError.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "input/latticeimage.h"

namespace mc {

// The array named `array`, or when that is empty the only array of the point and cell
// data, else the one the cell (then the point) data names as its scalars, else the one
// named IQ (the name this program's lattice files give the orientations). Sides above
// `maxSide` are refused before anything is decoded. A field-data array `step` gives
// the image's step.
LatticeImage parseVti(std::span<const uint8_t> bytes, std::string_view array, int32_t maxSide);

}  // namespace mc
