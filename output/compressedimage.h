// The lattice of an output step as a compressed VTK XML image file, the form the VTK
// library and the viewers built on it read as they are:
//   <VTKFile type="ImageData" version="1.0" byte_order="LittleEndian"
//            header_type="UInt64" compressor="vtkZLibDataCompressor">
//   ImageData WholeExtent "0 NX 0 NY 0 NZ", Origin "0 0 0", Spacing DX on every axis,
//   one Piece of that extent, one cell per site, with CellData Scalars="IQ" holding
//     DataArray "IQ", the orientations, UInt8 up to NQ 255, UInt16 up to 65535, else UInt32;
//     DataArray "GrainId" (only when the step's grains were labelled), the grain of
//       every site, the "grain" column of that step's grains_NNNN.csv, in the narrowest
//       of the same types that holds the number of grains;
//   each format="appended" with an offset of 20 digits (zero-padded), into one
//   <AppendedData encoding="raw">, whose data start after its "_".
// At its offset an array is VTK's compressed layout: UInt64 block count, UInt64 bytes
// of a block before compression (256 KiB), UInt64 bytes of the last block (0 when full),
// one UInt64 compressed size a block, then the blocks, each a zlib stream. Sites are
// in VTK's order, X fastest, then Y, then Z.
#pragma once

#include <string>

#include "output/filecells.h"
#include "platform/threadteam.h"

namespace mc {

// The bytes of a block before compression.
inline constexpr int64_t kImageBlockBytes = int64_t{1} << 18;

// Writes the file to `fd` (an empty file), the blocks compressed on `team`; "" or the
// system's reason, as "cannot be written: <reason>". std::runtime_error when zlib fails.
std::string writeCompressedImage(int fd, const FileCells& cells, float DX, ThreadTeam& team);

}  // namespace mc
