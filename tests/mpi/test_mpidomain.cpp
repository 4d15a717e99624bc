// The exchange of the layers between processes: after it, every neighbour that a site
// of a process's sub-box reads is the site the boundary names in the whole box, edges
// and corners across two or three processes included; after a whole rewrite through
// the lattice's own ghost upkeep, and after each sector number rewritten alone with
// the exchange of that sector number only.
#include <gtest/gtest.h>
#include <mpi.h>

#include <vector>

#include "engine/runstate.h"
#include "mpi/mpidomain.h"

namespace mc {
namespace {

struct Box {
  int32_t NX, NY, NZ, side;
};

// The whole box as every process knows it, and the lattice of one process.
struct Fixture {
  Box c;
  Boundary b;
  BlockLayout layout;
  MpiDomain d;
  PaddedLattice<uint16_t> L;
  std::vector<uint16_t> truth;

  Fixture(const Box& box, Boundary boundary)
      : c(box), b(boundary), layout(makeBlockLayout(c.NX, c.NY, c.NZ, c.side)), d(MPI_COMM_WORLD, layout, b) {
    L.allocate(d.extent()[0], d.extent()[1], d.extent()[2], b);
    truth.assign(static_cast<std::size_t>(c.NX) * c.NY * c.NZ, 0);
  }
  std::size_t at(int32_t i, int32_t j, int32_t k) const {
    return static_cast<std::size_t>((i - 1) + c.NX * ((j - 1) + c.NY * (k - 1)));
  }
  bool owns(int32_t i, int32_t j, int32_t k) const {
    const auto& s = d.subBox();
    return i >= s[0].lo && i <= s[0].hi && j >= s[1].lo && j <= s[1].hi && k >= s[2].lo && k <= s[2].hi;
  }
  // Sets site (i, j, k) of the box to q: in the truth, and through set() where owned.
  void write(int32_t i, int32_t j, int32_t k, uint16_t q) {
    truth[at(i, j, k)] = q;
    if (owns(i, j, k)) L.set(i - d.offset()[0], j - d.offset()[1], k - d.offset()[2], q);
  }
  // The entries of owned sites that read something else than the box site.
  int wrongNeighbours(const char* when) const {
    int wrong = 0;
    const auto& own = d.subBox();
    const auto& o = d.offset();
    for (int32_t k = own[2].lo; k <= own[2].hi; ++k)
      for (int32_t j = own[1].lo; j <= own[1].hi; ++j)
        for (int32_t i = own[0].lo; i <= own[0].hi; ++i)
          for (int e = 1; e <= 26; ++e) {
            const NeighbourOffset off = kNeighbourOffsets[static_cast<std::size_t>(e)];
            const uint16_t want = truth[at(neighbourCoord(b, i, off.di, c.NX), neighbourCoord(b, j, off.dj, c.NY),
                                           neighbourCoord(b, k, off.dk, c.NZ))];
            const uint16_t got = L.neighbour(i - o[0], j - o[1], k - o[2], e);
            if (got != want && wrong++ < 3)
              ADD_FAILURE() << when << ": rank " << d.rank() << " site " << i << "," << j << "," << k
                            << " entry " << e << ": " << got << ", not " << want;
          }
    return wrong;
  }
};

// The last: sub-boxes two sites thick, with the same neighbour on both sides.
const Box kBoxes[] = {{16, 12, 10, 4}, {9, 14, 11, 3}, {8, 8, 8, 2}, {4, 6, 4, 2}};

TEST(MpiDomain, EveryNeighbourIsTheBoxSiteAfterTheExchange) {
  for (const Box& c : kBoxes)
    for (Boundary b : {Boundary::kClamped, Boundary::kPeriodic}) {
      SCOPED_TRACE(::testing::Message() << c.NX << "x" << c.NY << "x" << c.NZ << " " << boundaryName(b));
      Fixture f(c, b);
      int ranks = 1;
      MPI_Comm_size(MPI_COMM_WORLD, &ranks);
      ASSERT_EQ(f.d.ranks(), ranks);
      // The box written directly and the ghosts refreshed, as the initial fill does.
      for (int32_t k = 1; k <= c.NZ; ++k)
        for (int32_t j = 1; j <= c.NY; ++j)
          for (int32_t i = 1; i <= c.NX; ++i) {
            const auto q = static_cast<uint16_t>(1 + f.at(i, j, k));
            f.truth[f.at(i, j, k)] = q;
            if (f.owns(i, j, k))
              f.L.cells[f.L.index(i - f.d.offset()[0], j - f.d.offset()[1], k - f.d.offset()[2])] = q;
          }
      f.L.refreshGhosts();
      f.d.exchange(f.L);
      EXPECT_EQ(f.wrongNeighbours("after the fill"), 0);
      // Every site rewritten one by one, then one exchange of all directions.
      for (int32_t k = 1; k <= c.NZ; ++k)
        for (int32_t j = 1; j <= c.NY; ++j)
          for (int32_t i = 1; i <= c.NX; ++i) f.write(i, j, k, static_cast<uint16_t>(5000 + f.at(i, j, k)));
      f.d.exchange(f.L);
      EXPECT_EQ(f.wrongNeighbours("after a rewrite"), 0);
    }
}

TEST(MpiDomain, TheExchangeOfOneSectorNumberKeepsEveryNeighbourCurrent) {
  for (const Box& c : kBoxes)
    for (Boundary b : {Boundary::kClamped, Boundary::kPeriodic}) {
      SCOPED_TRACE(::testing::Message() << c.NX << "x" << c.NY << "x" << c.NZ << " " << boundaryName(b));
      Fixture f(c, b);
      for (int32_t k = 1; k <= c.NZ; ++k)
        for (int32_t j = 1; j <= c.NY; ++j)
          for (int32_t i = 1; i <= c.NX; ++i) f.write(i, j, k, static_cast<uint16_t>(1 + f.at(i, j, k)));
      f.d.exchange(f.L);
      // Every order of neighbouring sector numbers appears: all eight, then the
      // reverse, then pairs that differ in one, two and three bits.
      const int order[] = {0, 1, 2, 3, 4, 5, 6, 7, 7, 6, 5, 4, 3, 2, 1, 0, 3, 5, 6, 0, 7, 1, 4, 2};
      uint16_t q = 20000;
      int wrong = 0;
      for (int s : order) {
        for (int32_t blk = 0; blk < f.layout.blocks(); ++blk) {
          const std::array<Range, 3> r = f.layout.sector(blk, s);
          for (int32_t k = r[2].lo; k <= r[2].hi; ++k)
            for (int32_t j = r[1].lo; j <= r[1].hi; ++j)
              for (int32_t i = r[0].lo; i <= r[0].hi; ++i) f.write(i, j, k, q++);
        }
        f.d.exchange(f.L, s);
        wrong += f.wrongNeighbours("after a sector number");
      }
      EXPECT_EQ(wrong, 0);
    }
}

// The volume of the exchanges. After any change, the cells that arrive are exactly the
// shell a process reads and does not keep itself: per axis its sites and one more on
// each side, less its sites and the ghosts of its own upkeep. The eight sector
// numbers together send exactly that, each in at most seven messages; on a periodic
// box with blocks of an even side (every process with neighbours on both sides) each
// sends an eighth of it, not whole face planes.
TEST(MpiDomain, TheSectorNumbersTogetherSendTheReadShellOnce) {
  const Box kEven[] = {{16, 12, 8, 4}, {8, 8, 16, 2}, {16, 16, 16, 4}, {4, 6, 4, 2}};
  for (const Box& c : kEven)
    for (Boundary b : {Boundary::kClamped, Boundary::kPeriodic}) {
      SCOPED_TRACE(::testing::Message() << c.NX << "x" << c.NY << "x" << c.NZ << " " << boundaryName(b));
      Fixture f(c, b);
      f.d.exchange(f.L);
      const MpiDomain::HaloCounts all = f.d.haloCounts();
      int64_t bySectors = 0;
      for (int s = 0; s < 8; ++s) {
        f.d.resetHaloCounts();
        f.d.exchange(f.L, s);
        const MpiDomain::HaloCounts one = f.d.haloCounts();
        EXPECT_LE(one.messages, 7) << "sector number " << s;
        if (b == Boundary::kPeriodic) {
          EXPECT_EQ(one.cells * 8, all.cells) << "sector number " << s;
        }
        bySectors += one.cells;
      }
      EXPECT_EQ(bySectors, all.cells);
      // The shell, counted from the sub-box and the lattice's extent alone.
      int64_t whole = 1, kept = 1;
      for (int a = 0; a < 3; ++a) {
        const int32_t sites = f.d.subBox()[static_cast<std::size_t>(a)].size();
        const int32_t layers = f.d.extent()[static_cast<std::size_t>(a)] - sites;  // sides with a neighbour
        whole *= sites + 2;
        kept *= sites + 2 - layers;
      }
      int64_t mine[2] = {all.cells, whole - kept}, total[2] = {0, 0};
      MPI_Allreduce(mine, total, 2, MPI_INT64_T, MPI_SUM, MPI_COMM_WORLD);
      EXPECT_EQ(total[0], total[1]) << "cells sent against cells read from the neighbours";
    }
}

}  // namespace
}  // namespace mc
