// Rules of one's own run in both engines' loops unchanged, and the lattice geometry
// each engine gives its rules names the neighbours the lattice holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/exactattempts.h"
#include "engine/mcstep.h"
#include "engine/runstart.h"
#include "parallel/parallelengine.h"

namespace mc {
namespace {

// Never accepts a change, and a like candidate is no success either: a run under it
// keeps its lattice and counts nothing.
struct NeverAccepts {
  SiteGeometry g;
  static constexpr bool kLikeCounts = false;
  template <class Cell>
  Cell candidate(const Cell* site, int32_t n) const {
    return site[g.off[n]];
  }
  template <class Cell>
  Decision decide(const Cell*, Cell, Cell) const {
    return {true, 0};  // no acceptance number is below 1
  }
};

// Takes every candidate: every attempt counts.
struct AlwaysAccepts : NeverAccepts {
  static constexpr bool kLikeCounts = true;
  template <class Cell>
  Decision decide(const Cell*, Cell, Cell) const {
    return {false, kAlwaysMet};
  }
};

struct Run {
  RunParams p;
  RunState run;
};

Run smallRun() {
  Run r;
  loadBuiltinTable(r.p);
  r.p.param(kNX) = 9;
  r.p.param(kNY) = 8;
  r.p.param(kNZ) = 7;
  runStartDerive(r.p, r.run);
  return r;
}

template <class Rule>
void exactSteps(int steps, std::vector<int32_t>& before, std::vector<int32_t>& after, int64_t& succ) {
  Run r = smallRun();
  auto IQ = std::make_unique<Lattice>();
  Lecuyer rng;
  runStartInitialise(r.p, r.run, seedPairFor(3, 0), rng, *IQ);
  auto t = std::make_unique<StepTables>();
  prepareStep(r.p, r.run, *t);
  before = IQ->v;
  loadStep(*IQ, *t);
  for (int s = 1; s <= steps; ++s) {
    rng.seed(seedPairFor(3, static_cast<uint32_t>(s)));
    monteCarloStepWithRule(r.run, rng, *t, [&](auto) { return Rule{{t->geometry}}; });
  }
  storeStep(*t, *IQ);
  after = IQ->v;
  succ = r.run.NSUCC;
}

template <class Rule>
void parallelSteps(int steps, std::vector<int32_t>& before, std::vector<int32_t>& after, int64_t& succ) {
  Run r = smallRun();
  ParallelEngine e;
  e.start(r.p, r.run, {Boundary::kPeriodic, 2, 4}, seedPairFor(3, 0));
  auto box = [&] {
    std::vector<int32_t> v;
    for (int32_t k = 1; k <= r.p.NZ; ++k)
      for (int32_t j = 1; j <= r.p.NY; ++j)
        for (int32_t i = 1; i <= r.p.NX; ++i) v.push_back(e.at(i, j, k));
    return v;
  };
  before = box();
  for (int s = 1; s <= steps; ++s)
    e.stepWithRule(r.run, seedPairFor(3, static_cast<uint32_t>(s)), [&](auto) { return Rule{{e.geometry()}}; });
  after = box();
  succ = r.run.NSUCC;
}

TEST(SiteRule, ARuleOfOnesOwnRunsInBothEngines) {
  const int64_t sites = 9 * 8 * 7, steps = 3;
  for (bool parallel : {false, true}) {
    SCOPED_TRACE(parallel ? "parallel engine" : "exact engine");
    std::vector<int32_t> before, after;
    int64_t succ = -1;
    if (parallel)
      parallelSteps<NeverAccepts>(steps, before, after, succ);
    else
      exactSteps<NeverAccepts>(steps, before, after, succ);
    EXPECT_EQ(after, before);
    EXPECT_EQ(succ, 0);
    if (parallel)
      parallelSteps<AlwaysAccepts>(steps, before, after, succ);
    else
      exactSteps<AlwaysAccepts>(steps, before, after, succ);
    EXPECT_NE(after, before);
    EXPECT_EQ(succ, steps * sites);
  }
}

// Entry n of the geometry reads the cell the neighbour list names, and the block bits
// of entries 1..NNEIGH are NNEIGH distinct cells, for both layouts (k contiguous, as
// the exact engine's lattice, and i contiguous, as the parallel engine's).
TEST(SiteRule, GeometryOfEitherLayoutNamesTheListedNeighbours) {
  const int32_t nx = 5, ny = 6, nz = 7;
  struct Layout {
    int32_t si, sj, sk;
    bool listOrder;
  };
  for (const Layout& l : {Layout{(ny + 2) * (nz + 2), nz + 2, 1, true}, Layout{1, nx + 2, (nx + 2) * (ny + 2), false}})
    for (int32_t NNEIGH : {6, 13, 26}) {
      const SiteGeometry g = siteGeometry(l.si, l.sj, l.sk, NNEIGH);
      EXPECT_EQ(g.bitsInListOrder, l.listOrder);
      EXPECT_EQ(__builtin_popcountll(g.allowed), NNEIGH);
      // A cell's value is its own offset from the site: the block must find entry n at
      // bit b exactly where blockCellAt reads it.
      std::vector<int32_t> cells(static_cast<std::size_t>((nx + 2) * (ny + 2) * (nz + 2)) + 8);
      const int32_t site = 2 * l.si + 3 * l.sj + 3 * l.sk;
      for (std::size_t c = 0; c < cells.size(); ++c) cells[c] = static_cast<int32_t>(c) - site;
      std::vector<int32_t> fromBits;
      for (uint64_t b = g.allowed; b; b &= b - 1)
        fromBits.push_back(blockCellAt(cells.data() + site, g.rowOff, __builtin_ctzll(b)));
      std::vector<int32_t> fromList;
      for (int n = 1; n <= NNEIGH; ++n) {
        const NeighbourOffset o = kNeighbourOffsets[n];
        EXPECT_EQ(g.off[n], l.si * o.di + l.sj * o.dj + l.sk * o.dk);
        fromList.push_back(g.off[n]);
      }
      if (l.listOrder) {
        EXPECT_EQ(fromBits, fromList);
      }
      std::sort(fromBits.begin(), fromBits.end());
      std::sort(fromList.begin(), fromList.end());
      EXPECT_EQ(fromBits, fromList);
    }
}

}  // namespace
}  // namespace mc
