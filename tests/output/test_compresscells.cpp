// The compressed blocks of a lattice file: each inflates back to its cells, they reach
// the sink in order and one at a time whatever the team, and a failing sink stops them.
#include <gtest/gtest.h>

#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "output/compresscells.h"

namespace mc {
namespace {

// Site s holds runs of equal values, as grains make them, up to `largest`.
uint32_t siteValue(int64_t s, uint32_t largest) {
  return static_cast<uint32_t>((s / 7 * 2654435761u) % largest) + 1;
}

CellReader runsUpTo(uint32_t largest) {
  return [largest](int64_t first, std::span<uint32_t> out) {
    for (std::size_t n = 0; n < out.size(); ++n) out[n] = siteValue(first + static_cast<int64_t>(n), largest);
  };
}

struct Blocks {
  std::vector<std::vector<unsigned char>> packed;
  int maxAtOnce = 0;
};

Blocks compressAll(CellType type, uint32_t largest, int64_t sites, int64_t blockSites, ThreadTeam& team) {
  Blocks out;
  std::atomic<int> inSink{0};
  compressCellBlocks(runsUpTo(largest), type, sites, blockSites, team,
                     [&](int64_t index, std::span<const unsigned char> bytes) {
                       const int now = ++inSink;
                       out.maxAtOnce = std::max(out.maxAtOnce, now);
                       EXPECT_EQ(index, static_cast<int64_t>(out.packed.size()));
                       out.packed.emplace_back(bytes.begin(), bytes.end());
                       --inSink;
                     });
  return out;
}

TEST(CompressCellBlocks, BlocksInflateToTheCellsInOrderAndTheirBytesDoNotDependOnTheTeam) {
  struct Case {
    CellType type;
    uint32_t largest;
    int64_t sites, blockSites;  // many more blocks than a team holds at once
  };
  for (const Case& c : {Case{CellType::kU8, 48, 100003, 1000}, Case{CellType::kU16, 65535, 64000, 640},
                        Case{CellType::kU32, 70000, 9001, 100}, Case{CellType::kU8, 3, 5, 1000}}) {
    const std::size_t width = cellBytes(c.type);
    std::vector<std::vector<unsigned char>> first;
    for (int threads : {1, 3, 8}) {
      ThreadTeam team(threads);
      // A thread that loses its core now and then: the blocks after it must wait.
      if (threads > 1) team.slowThread(1, std::chrono::microseconds(300));
      const Blocks b = compressAll(c.type, c.largest, c.sites, c.blockSites, team);
      EXPECT_EQ(b.maxAtOnce, 1);
      ASSERT_EQ(static_cast<int64_t>(b.packed.size()), (c.sites + c.blockSites - 1) / c.blockSites);
      for (std::size_t k = 0; k < b.packed.size(); ++k) {
        const int64_t s0 = static_cast<int64_t>(k) * c.blockSites;
        const auto n = static_cast<std::size_t>(std::min(c.blockSites, c.sites - s0));
        std::vector<unsigned char> cells(n * width + 1);
        uLongf size = static_cast<uLongf>(cells.size());
        ASSERT_EQ(uncompress(cells.data(), &size, b.packed[k].data(), static_cast<uLong>(b.packed[k].size())), Z_OK);
        ASSERT_EQ(size, n * width) << "block " << k;
        for (std::size_t i = 0; i < n; ++i) {
          uint32_t v = 0;
          std::memcpy(&v, cells.data() + i * width, width);  // little-endian cells
          ASSERT_EQ(v, siteValue(s0 + static_cast<int64_t>(i), c.largest)) << "block " << k << " cell " << i;
        }
      }
      if (first.empty()) first = b.packed;
      EXPECT_EQ(b.packed, first) << threads << " threads";
    }
  }
}

TEST(CompressCellBlocks, AFailingSinkReachesTheCallerAndNoBlockFollowsIt) {
  for (int threads : {1, 4}) {
    ThreadTeam team(threads);
    std::vector<int64_t> handed;
    EXPECT_THROW(compressCellBlocks(runsUpTo(48), CellType::kU8, 200000, 1000, team,
                                    [&](int64_t index, std::span<const unsigned char>) {
                                      handed.push_back(index);
                                      if (index == 17) throw std::runtime_error("disk full");
                                    }),
                 std::runtime_error);
    ASSERT_EQ(handed.size(), 18u) << threads << " threads";
    EXPECT_EQ(handed.back(), 17);
    // The team goes on.
    EXPECT_EQ(compressAll(CellType::kU8, 48, 5000, 1000, team).packed.size(), 5u);
  }
}

}  // namespace
}  // namespace mc
