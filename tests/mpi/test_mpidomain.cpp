// The exchange of the layers between processes: after it, every neighbour that a site
// of a process's sub-box reads is the site the boundary names in the whole box, edges
// and corners across two or three processes included, also after the sites were
// rewritten through the lattice's own ghost upkeep.
#include <gtest/gtest.h>
#include <mpi.h>

#include "engine/runstate.h"
#include "mpi/mpidomain.h"

namespace mc {
namespace {

int ranksOfWorld() {
  int n = 1;
  MPI_Comm_size(MPI_COMM_WORLD, &n);
  return n;
}

TEST(MpiDomain, EveryNeighbourIsTheBoxSiteAfterTheExchange) {
  struct Case {
    int32_t NX, NY, NZ, side;
  };
  const Case cases[] = {{16, 12, 10, 4}, {9, 14, 11, 3}, {8, 8, 8, 2}};
  for (const Case& c : cases)
    for (Boundary b : {Boundary::kClamped, Boundary::kPeriodic}) {
      SCOPED_TRACE(::testing::Message() << c.NX << "x" << c.NY << "x" << c.NZ << " " << boundaryName(b));
      const BlockLayout layout = makeBlockLayout(c.NX, c.NY, c.NZ, c.side);
      MpiDomain d(MPI_COMM_WORLD, layout, b);
      ASSERT_EQ(d.ranks(), ranksOfWorld());
      const std::array<int32_t, 3> n = d.extent();
      const std::array<int32_t, 3> o = d.offset();
      const std::array<Range, 3> own = d.subBox();
      PaddedLattice<uint16_t> L;
      L.allocate(n[0], n[1], n[2], b);
      for (int pass = 0; pass < 2; ++pass) {
        auto code = [&](int32_t i, int32_t j, int32_t k) {
          return static_cast<uint16_t>(1 + pass * 7 + (i - 1) + c.NX * ((j - 1) + c.NY * (k - 1)));
        };
        // Pass 0 writes the box and refreshes the ghosts, pass 1 writes site by site as
        // the attempts do.
        for (int32_t k = own[2].lo; k <= own[2].hi; ++k)
          for (int32_t j = own[1].lo; j <= own[1].hi; ++j)
            for (int32_t i = own[0].lo; i <= own[0].hi; ++i) {
              if (pass == 0)
                L.cells[L.index(i - o[0], j - o[1], k - o[2])] = code(i, j, k);
              else
                L.set(i - o[0], j - o[1], k - o[2], code(i, j, k));
            }
        if (pass == 0) L.refreshGhosts();
        d.exchange(L);
        int wrong = 0;
        for (int32_t k = own[2].lo; k <= own[2].hi; ++k)
          for (int32_t j = own[1].lo; j <= own[1].hi; ++j)
            for (int32_t i = own[0].lo; i <= own[0].hi; ++i)
              for (int e = 1; e <= 26; ++e) {
                const NeighbourOffset off = kNeighbourOffsets[static_cast<std::size_t>(e)];
                const uint16_t want = code(neighbourCoord(b, i, off.di, c.NX), neighbourCoord(b, j, off.dj, c.NY),
                                           neighbourCoord(b, k, off.dk, c.NZ));
                const uint16_t got = L.neighbour(i - o[0], j - o[1], k - o[2], e);
                if (got != want && wrong++ < 5)
                  ADD_FAILURE() << "rank " << d.rank() << " pass " << pass << " site " << i << "," << j << ","
                                << k << " entry " << e << ": " << got << ", not " << want;
              }
        EXPECT_EQ(wrong, 0) << "rank " << d.rank() << " pass " << pass;
      }
    }
}

}  // namespace
}  // namespace mc
