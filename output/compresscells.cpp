#include "output/compresscells.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace mc {

CellType cellTypeFor(uint32_t largest) {
  if (largest <= 0xFFu) return CellType::kU8;
  if (largest <= 0xFFFFu) return CellType::kU16;
  return CellType::kU32;
}

std::size_t cellBytes(CellType t) {
  switch (t) {
    case CellType::kU8: return 1;
    case CellType::kU16: return 2;
    case CellType::kU32: break;
  }
  return 4;
}

std::string_view vtkTypeName(CellType t) {
  switch (t) {
    case CellType::kU8: return "UInt8";
    case CellType::kU16: return "UInt16";
    case CellType::kU32: break;
  }
  return "UInt32";
}

namespace {

// Narrows the values to cells of `type` in place (the machine is little-endian, as the
// files say they are).
std::size_t narrow(std::span<uint32_t> values, CellType type) {
  unsigned char* out = reinterpret_cast<unsigned char*>(values.data());
  switch (type) {
    case CellType::kU8:
      for (std::size_t n = 0; n < values.size(); ++n) out[n] = static_cast<uint8_t>(values[n]);
      return values.size();
    case CellType::kU16:
      for (std::size_t n = 0; n < values.size(); ++n) {
        const auto v = static_cast<uint16_t>(values[n]);
        std::memcpy(out + 2 * n, &v, 2);
      }
      return 2 * values.size();
    case CellType::kU32: break;
  }
  return 4 * values.size();
}

// One thread's block: its values, then its compressed bytes; on lines of their own.
struct alignas(64) Block {
  std::vector<uint32_t> values;
  std::vector<unsigned char> packed;
  uLongf size = 0;
  int status = Z_OK;
};

}  // namespace

void compressCellBlocks(const CellReader& read, CellType type, int64_t sites, int64_t blockSites,
                        ThreadTeam& team, const BlockSink& sink) {
  if (sites <= 0) return;
  blockSites = std::max<int64_t>(1, blockSites);
  const int64_t blocks = (sites + blockSites - 1) / blockSites;
  const int T = static_cast<int>(std::min<int64_t>(team.threads(), blocks));
  std::vector<Block> work(static_cast<std::size_t>(T));
  for (int64_t first = 0; first < blocks; first += T) {
    const auto count = static_cast<int32_t>(std::min<int64_t>(T, blocks - first));
    team.run(count, [&](int32_t t) {
      Block& b = work[static_cast<std::size_t>(t)];
      const int64_t s0 = (first + t) * blockSites;
      const auto n = static_cast<std::size_t>(std::min(blockSites, sites - s0));
      b.values.resize(n);
      read(s0, b.values);
      const std::size_t bytes = narrow(b.values, type);
      b.packed.resize(compressBound(static_cast<uLong>(bytes)));
      b.size = static_cast<uLongf>(b.packed.size());
      b.status = compress2(b.packed.data(), &b.size, reinterpret_cast<const Bytef*>(b.values.data()),
                           static_cast<uLong>(bytes), Z_BEST_SPEED);
    });
    for (int32_t t = 0; t < count; ++t) {
      const Block& b = work[static_cast<std::size_t>(t)];
      if (b.status != Z_OK)
        throw std::runtime_error(std::string("cannot compress the cells: zlib error ") + std::to_string(b.status));
      sink(first + t, std::span<const unsigned char>(b.packed.data(), b.size));
    }
  }
}

}  // namespace mc
