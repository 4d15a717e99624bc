#include "output/compresscells.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "output/deflateruns.h"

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

// A block's place while it is compressed and waits for its turn to be written.
struct alignas(64) Slot {
  std::vector<unsigned char> packed;
  std::size_t size = 0;
  std::atomic<int64_t> ready{-1};  // the block whose bytes it holds, once they are made
};

}  // namespace

void compressCellBlocks(const CellReader& read, CellType type, int64_t sites, int64_t blockSites,
                        ThreadTeam& team, const BlockSink& sink) {
  if (sites <= 0) return;
  blockSites = std::max<int64_t>(1, blockSites);
  const int64_t blocks = (sites + blockSites - 1) / blockSites;
  const std::size_t width = cellBytes(type);
  const auto blockBytes = static_cast<std::size_t>(std::min(blockSites, sites)) * width;
  // Every thread takes the next block not yet taken, so the blocks are taken in order,
  // and whichever thread finds the next block to be written made writes it and those
  // after it that are ready, while the others go on compressing: no thread waits for
  // another at any point of the file but its end. A block taken `ahead` or more blocks
  // beyond the first not yet written waits before it is made, which bounds what is held
  // (the compressed bytes of `ahead` blocks, a block of cells a thread); the block first
  // in line was taken before it by a thread that does not wait, so the wait ends.
  const auto T = static_cast<int32_t>(std::min<int64_t>(blocks, team.threads()));
  const int64_t ahead = std::min<int64_t>(blocks, 4 * static_cast<int64_t>(T) + 4);
  std::vector<Slot> slots(static_cast<std::size_t>(ahead));
  std::atomic<int64_t> taken{0}, written{0};
  std::atomic<bool> failed{false};
  std::mutex writing;
  std::mutex faultM;
  std::exception_ptr fault;
  auto fail = [&](std::exception_ptr e) {
    std::lock_guard<std::mutex> lock(faultM);
    if (!fault) fault = std::move(e);
    failed.store(true);
  };
  // Writes the ready blocks first in line, unless another thread is at it; the one
  // that lets go looks again, so that a block made meanwhile is not left behind.
  auto writeReady = [&] {
    while (!failed.load()) {
      std::unique_lock<std::mutex> lock(writing, std::try_to_lock);
      if (!lock.owns_lock()) return;
      for (int64_t b = written.load(); b < blocks && !failed.load(); b = written.load()) {
        Slot& s = slots[static_cast<std::size_t>(b % ahead)];
        if (s.ready.load() != b) break;
        try {
          sink(b, std::span<const unsigned char>(s.packed.data(), s.size));
        } catch (...) {
          // Marked failed while this thread still holds the turn to write, so that no
          // thread that takes the turn after it hands the sink this block again, or any
          // block after it.
          fail(std::current_exception());
          return;
        }
        s.ready.store(-1);
        written.store(b + 1);
      }
      lock.unlock();
      const int64_t next = written.load();
      if (next >= blocks || slots[static_cast<std::size_t>(next % ahead)].ready.load() != next) return;
    }
  };
  team.run(T, [&](int32_t) {
    std::vector<unsigned char> cells(blockBytes);
    DeflateRunsScratch scratch;
    try {
      for (int64_t b = taken.fetch_add(1); b < blocks && !failed.load(); b = taken.fetch_add(1)) {
        while (b >= written.load() + ahead) {
          if (failed.load()) return;
          std::this_thread::yield();
        }
        Slot& s = slots[static_cast<std::size_t>(b % ahead)];
        const int64_t s0 = b * blockSites;
        const auto n = static_cast<std::size_t>(std::min(blockSites, sites - s0));
        readCells(read, type, s0, n, cells.data());
        const std::size_t bound = deflateRunsBound(n * width);
        if (s.packed.size() < bound) s.packed.resize(bound);
        s.size = deflateRuns(cells.data(), n * width, width, s.packed.data(), scratch);
        s.ready.store(b);
        writeReady();
      }
    } catch (...) {
      fail(std::current_exception());
    }
  });
  if (fault) std::rethrow_exception(fault);
}

}  // namespace mc
