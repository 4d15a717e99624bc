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

// Sites [s0, s0 + n) read in short runs and narrowed into `out` as cells of `type`
// (the machine is little-endian, as the files say they are).
void readCells(const CellReader& read, CellType type, int64_t s0, std::size_t n, unsigned char* out) {
  constexpr std::size_t kRun = 4096;
  uint32_t values[kRun];
  const std::size_t width = cellBytes(type);
  for (std::size_t done = 0; done < n; done += kRun) {
    const std::size_t m = std::min(kRun, n - done);
    read(s0 + static_cast<int64_t>(done), std::span<uint32_t>(values, m));
    unsigned char* to = out + done * width;
    switch (type) {
      case CellType::kU8:
        for (std::size_t i = 0; i < m; ++i) to[i] = static_cast<uint8_t>(values[i]);
        break;
      case CellType::kU16:
        for (std::size_t i = 0; i < m; ++i) {
          const auto v = static_cast<uint16_t>(values[i]);
          std::memcpy(to + 2 * i, &v, 2);
        }
        break;
      case CellType::kU32: std::memcpy(to, values, 4 * m); break;
    }
  }
}

// One block's compressed bytes, on a line of its own.
struct alignas(64) Block {
  std::vector<unsigned char> packed;
  uLongf size = 0;
  int status = Z_OK;
};

// One zlib stream at the fastest level, matching runs of equal cells only (the strings
// of a lattice are runs of one grain's orientation along X): as small as the full search
// at level 1 and faster.
int compressBlock(Bytef* out, uLongf* size, const Bytef* in, std::size_t bytes) {
  z_stream z{};
  int status = deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15, 9, Z_RLE);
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
  // Windows of two blocks a thread (at most kWindow), taken by the team as its threads
  // come free; while the team compresses one window, a thread of its own hands the one
  // before to the sink (the file's writes), so that neither waits for the other. What
  // is held is the two windows' compressed bytes and a block of cells a thread.
  constexpr int64_t kWindow = 64;
  const int64_t window = std::min({blocks, 2 * static_cast<int64_t>(team.threads()), kWindow});
  const std::size_t width = cellBytes(type);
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
      std::vector<unsigned char> cells(n * width);
      readCells(read, type, s0, n, cells.data());
      b.packed.resize(compressBound(static_cast<uLong>(cells.size())));
      b.size = static_cast<uLongf>(b.packed.size());
      b.status = compressBlock(b.packed.data(), &b.size, cells.data(), cells.size());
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
