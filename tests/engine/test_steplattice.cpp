// The Monte Carlo step's lattice copy: every padded cell holds the box site the
// boundary puts there, for both boundaries, all three cell widths and both the vector
// and the plain copy code; a face site's change reaches all its ghost copies; the copy
// back leaves everything outside the box alone.
#include <gtest/gtest.h>

#include <memory>

#include "engine/mcstep.h"
#include "engine/runstart.h"
#include "engine/steplattice.h"
#include "model/boundary.h"

namespace mc {
namespace {

struct Box {
  int32_t NX, NY, NZ;
};
// Whole blocks of the vector copy and rests, thin boxes, a single site.
constexpr Box kBoxes[] = {{7, 5, 19}, {8, 3, 32}, {9, 1, 17}, {1, 1, 1}, {2, 2, 2}, {12, 11, 16}};
constexpr Boundary kBoundaries[] = {Boundary::kClamped, Boundary::kPeriodic};
constexpr int32_t kOrientations[] = {48, 255, 1000, 70000};

// The box coordinate a padded coordinate c (0..n + 1) shows.
int32_t shown(Boundary b, int32_t c, int32_t n) { return c >= 1 && c <= n ? c : ghostSource(b, c, n); }

std::unique_ptr<Lattice> randomLattice(const Box& x, int32_t NQ, uint32_t seed) {
  auto IQ = std::make_unique<Lattice>();
  for (int32_t& v : IQ->v) v = -7;  // outside the box: must never be read or written
  Lecuyer rng;
  rng.seed(seedPairFor(seed, 0));
  randomStructure(x.NX, x.NY, x.NZ, NQ, rng, *IQ);
  return IQ;
}

// Every cell of the padded copy against IQ; returns the first cell that differs.
::testing::AssertionResult agrees(const StepLattice& L, const Lattice& IQ) {
  for (int32_t i = 0; i <= L.NX + 1; ++i)
    for (int32_t j = 0; j <= L.NY + 1; ++j)
      for (int32_t k = 0; k <= L.NZ + 1; ++k) {
        const int32_t want = IQ(shown(L.boundary, i, L.NX), shown(L.boundary, j, L.NY), shown(L.boundary, k, L.NZ));
        if (L.at(i, j, k) != want)
          return ::testing::AssertionFailure()
                 << "cell " << i << " " << j << " " << k << " holds " << L.at(i, j, k) << ", not " << want;
      }
  return ::testing::AssertionSuccess();
}

template <class Cell>
void setFace(StepLattice& L, int32_t i, int32_t j, int32_t k, int32_t q) {
  setBoundarySite<Cell>(L, i, j, k, static_cast<Cell>(q));
}

TEST(StepLattice, GhostLayersFaceChangesAndCopyBack) {
  for (const Box& x : kBoxes)
    for (Boundary b : kBoundaries)
      for (int32_t NQ : kOrientations)
        for (bool portable : {false, true}) {
          SCOPED_TRACE(::testing::Message() << x.NX << "x" << x.NY << "x" << x.NZ << " NQ " << NQ
                                            << (b == Boundary::kPeriodic ? " periodic" : " clamped")
                                            << (portable ? " plain" : " vector"));
          auto IQ = randomLattice(x, NQ, 11);
          StepLattice L;
          L.portable = portable;
          shapeStepLattice(L, x.NX, x.NY, x.NZ, b);
          loadStepLattice(*IQ, NQ, L);
          ASSERT_EQ(L.width, widthFor(NQ));
          ASSERT_TRUE(agrees(L, *IQ));
          // Every face site changes (edges and corners included).
          int32_t q = 1;
          for (int32_t i = 1; i <= x.NX; ++i)
            for (int32_t j = 1; j <= x.NY; ++j)
              for (int32_t k = 1; k <= x.NZ; ++k) {
                if (i != 1 && i != x.NX && j != 1 && j != x.NY && k != 1 && k != x.NZ) continue;
                q = q % NQ + 1;
                (*IQ)(i, j, k) = q;
                if (L.width == CellWidth::k8) setFace<uint8_t>(L, i, j, k, q);
                if (L.width == CellWidth::k16) setFace<uint16_t>(L, i, j, k, q);
                if (L.width == CellWidth::k32) setFace<uint32_t>(L, i, j, k, q);
              }
          ASSERT_TRUE(agrees(L, *IQ));
          auto back = std::make_unique<Lattice>();
          for (int32_t& v : back->v) v = -7;
          storeStepLattice(L, *back);
          ASSERT_EQ(back->v, IQ->v);
        }
}

// What the step reads at a site's entry offsets is the neighbour list's site, for
// either boundary: the ghost layers and the neighbour list tell the same story.
TEST(StepLattice, EntryOffsetsReadTheNeighbourList) {
  for (Boundary b : kBoundaries) {
    RunParams p;
    RunState run;
    loadBuiltinTable(p);
    p.param(kNX) = 6;
    p.param(kNY) = 4;
    p.param(kNZ) = 5;
    runStartDerive(p, run);
    auto IQ = randomLattice({6, 4, 5}, p.NQ, 3);
    auto t = std::make_unique<StepTables>();
    prepareStep(p, run, *t, b);
    loadStep(*IQ, *t);
    const StepLattice& L = t->lattice;
    for (int32_t i = 1; i <= p.NX; ++i)
      for (int32_t j = 1; j <= p.NY; ++j)
        for (int32_t k = 1; k <= p.NZ; ++k)
          for (int n = 1; n <= 26; ++n) {
            const NeighbourOffset o = kNeighbourOffsets[n];
            const int32_t want = (*IQ)(neighbourCoord(b, i, o.di, p.NX), neighbourCoord(b, j, o.dj, p.NY),
                                       neighbourCoord(b, k, o.dk, p.NZ));
            ASSERT_EQ(L.l8.cells[L.index(i, j, k) + t->geometry.off[n]], want) << i << " " << j << " " << k << " entry " << n;
          }
  }
}

}  // namespace
}  // namespace mc
