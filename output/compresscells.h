// The cells of a lattice file as little-endian integers of the narrowest width their
// largest value fits (8, 16 or 32 bits), compressed in blocks of a fixed number of sites,
// each block a zlib stream of its own (deflateruns.h: runs of equal cells), so that the
// team's threads compress blocks side by side. The blocks come out in order, one at a time, and their
// bytes do not depend on the number of threads.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "output/filecells.h"
#include "platform/threadteam.h"

namespace mc {

enum class CellType : uint8_t { kU8, kU16, kU32 };

CellType cellTypeFor(uint32_t largest);
std::size_t cellBytes(CellType t);
// VTK's name of the type ("UInt8", "UInt16", "UInt32").
std::string_view vtkTypeName(CellType t);

// Takes block `index` of the sites as compressed bytes.
using BlockSink = std::function<void(int64_t index, std::span<const unsigned char> bytes)>;

// Sites [0, sites) read by `read`, as cells of `type`, in blocks of `blockSites` sites
// (the last one shorter when they do not divide), handed to `sink` in order, one at a
// time, from the team's threads (never two at once), while later blocks are compressed.
// A failure of `sink` reaches the caller, and no block is handed on after it.
void compressCellBlocks(const CellReader& read, CellType type, int64_t sites, int64_t blockSites,
                        ThreadTeam& team, const BlockSink& sink);

}  // namespace mc
