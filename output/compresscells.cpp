#include "output/compresscells.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <future>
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

// One zlib stream at the fastest level, matching runs of equal cells only (the strings
// of a lattice are runs of one grain's orientation along X): as small as the full search
// at level 1 and faster.
int compressBlock(Bytef* out, uLongf* size, const Bytef* in, std::size_t bytes) {
  z_stream z{};
  int status = deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15, 8, Z_RLE);
  if (status != Z_OK) return status;
  z.next_in = const_cast<Bytef*>(in);
  z.avail_in = static_cast<uInt>(bytes);
  z.next_out = out;
  z.avail_out = static_cast<uInt>(*size);
  status = deflate(&z, Z_FINISH);
  *size = z.total_out;
  deflateEnd(&z);
  return status == Z_STREAM_END ? Z_OK : (status == Z_OK ? Z_BUF_ERROR : status);
}

}  // namespace

void compressCellBlocks(const CellReader& read, CellType type, int64_t sites, int64_t blockSites,
                        ThreadTeam& team, const BlockSink& sink) {
  if (sites <= 0) return;
  blockSites = std::max<int64_t>(1, blockSites);
  const int64_t blocks = (sites + blockSites - 1) / blockSites;
  // Windows of two blocks a thread, taken by the team as its threads come free; while
  // the team compresses one window, a thread of its own hands the one before to the
  // sink (the file's writes), so that neither waits for the other.
  const int64_t window = std::min<int64_t>(blocks, 2 * static_cast<int64_t>(team.threads()));
  std::vector<Block> work[2];
  work[0].resize(static_cast<std::size_t>(window));
  work[1].resize(static_cast<std::size_t>(window));
  std::future<void> handing[2];
  int64_t first = 0;
  for (int w = 0; first < blocks; first += window, w ^= 1) {
    if (handing[w].valid()) handing[w].get();  // its blocks have gone to the sink
    std::vector<Block>& out = work[w];
    const auto count = static_cast<int32_t>(std::min<int64_t>(window, blocks - first));
    team.run(count, [&](int32_t t) {
      Block& b = out[static_cast<std::size_t>(t)];
      const int64_t s0 = (first + t) * blockSites;
      const auto n = static_cast<std::size_t>(std::min(blockSites, sites - s0));
      b.values.resize(n);
      read(s0, b.values);
      const std::size_t bytes = narrow(b.values, type);
      b.packed.resize(compressBound(static_cast<uLong>(bytes)));
      b.size = static_cast<uLongf>(b.packed.size());
      b.status = compressBlock(b.packed.data(), &b.size, reinterpret_cast<const Bytef*>(b.values.data()), bytes);
    });
    // The window before this one first: the sink takes the blocks in order.
    if (handing[w ^ 1].valid()) handing[w ^ 1].get();
    handing[w] = std::async(std::launch::async, [&out, count, from = first, &sink] {
      for (int32_t t = 0; t < count; ++t) {
        const Block& b = out[static_cast<std::size_t>(t)];
        if (b.status != Z_OK)
          throw std::runtime_error(std::string("cannot compress the cells: zlib error ") + std::to_string(b.status));
        sink(from + t, std::span<const unsigned char>(b.packed.data(), b.size));
      }
    });
  }
  for (std::future<void>& f : handing)
    if (f.valid()) f.get();
}

}  // namespace mc
