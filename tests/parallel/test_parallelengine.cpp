// The parallel engine against the plain reading of its ordering, its independence of
// the thread count, its lattice's boundary and its block layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include <memory>

#include "engine/grnsiz.h"
#include "parallel/parallelengine.h"
#include "reference_sector_step.h"

namespace mc {
namespace {

// One box with its run settings. Rows that leave out rounds get the engine's default, kRounds.
struct Case {
  int32_t NX, NY, NZ;
  Boundary boundary;
  int32_t NNEIGH, NQ;
  float MISPAR, BETAJ;
  int32_t blockSide;
  int steps;
  int rounds = kRounds;
};

// Sets the integer forms directly and leaves the float table alone.
RunParams paramsOf(const Case& c) {
  RunParams p;
  p.NX = c.NX;
  p.NY = c.NY;
  p.NZ = c.NZ;
  p.NQ = c.NQ;
  return p;
}

RunState runOf(const Case& c) {
  RunState run;
  run.NNEIGH = c.NNEIGH;
  run.MISPAR = c.MISPAR;
  // The angle between neighbouring orientations, 360 degrees shared among NQ of them: 7.5 for 48.
  run.DTHETA = 360.0f / static_cast<float>(c.NQ);
  run.BETAJ = c.BETAJ;
  return run;
}

// Coordinates count from 1 with i fastest, the order in which PlainLattice stores its sites, so
// the two vectors can be compared directly.
std::vector<int32_t> boxOf(const ParallelEngine& e, const Case& c) {
  std::vector<int32_t> v;
  for (int32_t k = 1; k <= c.NZ; ++k)
    for (int32_t j = 1; j <= c.NY; ++j)
      for (int32_t i = 1; i <= c.NX; ++i) v.push_back(e.at(i, j, k));
  return v;
}

// Step 0 seeds the initial structure and the steps proper count from 1. Each step has its own seed
// pair, so engine and reference agree on the draws by step number alone.
SeedPair seedOfStep(int step) { return seedPairFor(7, static_cast<uint32_t>(step)); }

TEST(ParallelEngine, SameLatticeAndCountAsThePlainOrdering) {
  const Case cases[] = {
      // box, boundary, NNEIGH, NQ, MISPAR, BETAJ, block side, steps
      {12, 12, 12, Boundary::kClamped, 26, 48, 0.0f, 0.242f, 4, 6},
      {12, 12, 12, Boundary::kPeriodic, 26, 48, 0.0f, 0.242f, 4, 6},
      {9, 7, 11, Boundary::kPeriodic, 26, 5, 0.0f, 1.05f, 2, 6},     // uneven blocks of 2..3
      {10, 6, 8, Boundary::kClamped, 13, 48, 15.0f, 0.242f, 3, 5},   // weighted, half list
      {8, 8, 8, Boundary::kPeriodic, 26, 300, 20.0f, 0.5f, 4, 5},    // 16-bit cells, weighted
      {8, 7, 9, Boundary::kClamped, 26, 300, 6.0f, 0.5f, 4, 5},      // 16-bit, four fractions
      {9, 8, 7, Boundary::kPeriodic, 26, 48, 22.5f, 0.242f, 4, 5},   // three fractions
      {8, 9, 10, Boundary::kPeriodic, 6, 1000, 0.0f, 0.242f, 4, 5},  // 16-bit, six entries
      {1, 5, 7, Boundary::kPeriodic, 26, 3, 0.0f, 0.242f, 2, 4},     // one-site-thick box
      {2, 2, 2, Boundary::kClamped, 26, 4, 0.0f, 0.242f, 32, 4},     // one block
      {1, 1, 1, Boundary::kPeriodic, 26, 2, 0.0f, 0.242f, 32, 2},
      {12, 10, 8, Boundary::kPeriodic, 26, 48, 0.0f, 0.242f, 4, 4, 1},  // one round
      {12, 10, 8, Boundary::kClamped, 26, 48, 0.0f, 0.242f, 4, 4, 5},   // shares of 8 sites / 5
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.NX << "x" << c.NY << "x" << c.NZ << " NQ " << c.NQ
                                    << " NNEIGH " << c.NNEIGH << " MISPAR " << c.MISPAR);
    const RunParams p = paramsOf(c);
    RunState run = runOf(c);
    ParallelEngine engine;
    engine.start(p, run, {c.boundary, 3, c.blockSide, c.rounds}, seedOfStep(0));
    const BlockLayout layout = makeBlockLayout(c.NX, c.NY, c.NZ, c.blockSide);
    testing::PlainLattice ref{c.NX, c.NY, c.NZ, std::vector<int32_t>(size_t(c.NX * c.NY * c.NZ))};
    testing::referenceFill(layout, c.NQ, seedOfStep(0), ref);
    ASSERT_EQ(boxOf(engine, c), ref.v);
    int64_t refSucc = 0;
    for (int step = 1; step <= c.steps; ++step) {
      engine.step(run, seedOfStep(step));
      refSucc += testing::referenceSectorStep(layout, c.boundary, runOf(c), seedOfStep(step), ref,
                                                     c.rounds);
      ASSERT_EQ(boxOf(engine, c), ref.v) << "step " << step;
      ASSERT_EQ(run.NSUCC, refSucc) << "step " << step;
    }
    EXPECT_GT(run.NSUCC, 0);
  }
}

// The same lattice and count for any thread count, also when one thread (the caller or
// a worker) is held up after each chunk it takes, so that the others take its blocks.
TEST(ParallelEngine, ThreadCountChangesNothing) {
  const Case cases[] = {
      {24, 20, 17, Boundary::kPeriodic, 26, 300, 15.0f, 0.242f, 4, 4},
      {30, 30, 30, Boundary::kClamped, 26, 48, 0.0f, 0.242f, 4, 4},
  };
  struct Team {
    int threads, slow;  // slow: the thread held up (-1: none)
  };
  const Team teams[] = {{1, -1}, {3, -1}, {7, -1}, {4, 0}, {4, 3}};
  for (const Case& c : cases) {
    std::vector<int32_t> first;
    int64_t firstSucc = 0;
    for (const Team& t : teams) {
      SCOPED_TRACE(::testing::Message() << t.threads << " threads, thread " << t.slow << " slow, box "
                                      << c.NX << "x" << c.NY << "x" << c.NZ);
      ThreadTeam team(t.threads);
      team.slowThread(t.slow, std::chrono::microseconds(200));
      RunState run = runOf(c);
      ParallelEngine engine;
      engine.shareTeam(team);
      engine.start(paramsOf(c), run, {c.boundary, t.threads, c.blockSide}, seedOfStep(0));
      for (int step = 1; step <= c.steps; ++step) engine.step(run, seedOfStep(step));
      if (first.empty()) {
        first = boxOf(engine, c);
        firstSucc = run.NSUCC;
      } else {
        EXPECT_EQ(boxOf(engine, c), first);
        EXPECT_EQ(run.NSUCC, firstSucc);
      }
    }
  }
}

// Every neighbour read through the ghost cells is the site the boundary names, also
// after face sites (edges and corners among them) were rewritten one by one.
TEST(PaddedLattice, NeighboursFollowTheBoundaryAfterWrites) {
  for (Boundary b : {Boundary::kPeriodic, Boundary::kClamped})
    for (const auto& box : {std::array{5, 4, 3}, std::array{1, 3, 2}, std::array{2, 2, 2}}) {
      // Plain names, not a structured binding: the lambda below uses them.
      const int32_t NX = box[0], NY = box[1], NZ = box[2];
      PaddedLattice<uint16_t> L;
      L.allocate(NX, NY, NZ, b);
      uint16_t q = 1;
      for (int32_t k = 1; k <= NZ; ++k)
        for (int32_t j = 1; j <= NY; ++j)
          for (int32_t i = 1; i <= NX; ++i) L.cells[L.index(i, j, k)] = q++;
      L.refreshGhosts();
      auto check = [&] {
        for (int32_t k = 1; k <= NZ; ++k)
          for (int32_t j = 1; j <= NY; ++j)
            for (int32_t i = 1; i <= NX; ++i)
              for (int n = 1; n <= 26; ++n) {
                const NeighbourOffset o = kNeighbourOffsets[n];
                ASSERT_EQ(L.neighbour(i, j, k, n),
                          L.at(neighbourCoord(b, i, o.di, NX), neighbourCoord(b, j, o.dj, NY),
                               neighbourCoord(b, k, o.dk, NZ)))
                    << i << "," << j << "," << k << " entry " << n;
              }
      };
      check();
      for (int32_t k = 1; k <= NZ; ++k)
        for (int32_t j = 1; j <= NY; ++j)
          for (int32_t i = 1; i <= NX; ++i) L.set(i, j, k, static_cast<uint16_t>(1000 + q++));
      check();
    }
  // Periodic: the site (1, 2, 2) sees across the X = 1 face the site (NX, 2, 2), and
  // (1, 1, 1) sees the far corner.
  PaddedLattice<uint8_t> L;
  L.allocate(6, 5, 4, Boundary::kPeriodic);
  L.set(6, 2, 2, 77);
  L.set(6, 5, 4, 99);
  EXPECT_EQ(L.neighbour(1, 2, 2, 5), 77);  // entry 5: (-1, 0, 0)
  EXPECT_EQ(L.neighbour(1, 1, 1, 1), 99);  // entry 1: (-1, -1, -1)
}

// Chebyshev distance of two coordinates along an axis of n sites.
int32_t axisDistance(int32_t a, int32_t b, int32_t n, Boundary bd) {
  // The periodic distance takes the shorter way round: on 12 sites, 0 and 11 are 11 apart directly
  // but 1 across the face.
  const int32_t d = std::abs(a - b);
  return bd == Boundary::kPeriodic ? std::min(d, n - d) : d;
}

TEST(BlockLayout, SectorsCoverTheBoxOnceAndSameNumbersStayApart) {
  for (auto [NX, NY, NZ, side] : {std::array{12, 12, 12, 4}, std::array{9, 7, 11, 2},
                                  std::array{100, 100, 100, 32}, std::array{1, 5, 64, 3}}) {
    const BlockLayout L = makeBlockLayout(NX, NY, NZ, side);
    std::vector<int> seen(size_t(NX * NY * NZ), 0);
    std::vector<std::array<int32_t, 4>> owner(seen.size());  // block, sector
    // Counts how often each site is covered and notes the block and sector it belongs to. A sector
    // with an empty range on some axis adds no sites.
    for (int32_t b = 0; b < L.blocks(); ++b)
      for (int s = 0; s < 8; ++s) {
        const auto r = L.sector(b, s);
        for (int32_t k = r[2].lo; k <= r[2].hi; ++k)
          for (int32_t j = r[1].lo; j <= r[1].hi; ++j)
            for (int32_t i = r[0].lo; i <= r[0].hi; ++i) {
              const size_t at = size_t((i - 1) + NX * ((j - 1) + NY * (k - 1)));
              ++seen[at];
              owner[at] = {b, s, 0, 0};
            }
      }
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int n) { return n == 1; }));
    // The pair check grows with the square of the number of sites: 1728 sites give about 1.5
    // million pairs, while a box of a million would take far too long. That box is checked for
    // coverage only.
    if (NX * NY * NZ > 4000) continue;
    // Two sites of one sector number in different blocks never neighbour each other.
    for (size_t a = 0; a < seen.size(); ++a)
      for (size_t c = a + 1; c < seen.size(); ++c) {
        // Only sites with the same sector number in different blocks matter, as these are the ones
        // that may be updated in the same phase.
        if (owner[a][1] != owner[c][1] || owner[a][0] == owner[c][0]) continue;
        // Turns the storage index back into coordinates from 0; only their differences are used.
        const int32_t ia = int32_t(a % NX), ja = int32_t(a / NX % NY), ka = int32_t(a / NX / NY);
        const int32_t ic = int32_t(c % NX), jc = int32_t(c / NX % NY), kc = int32_t(c / NX / NY);
        // The periodic distance is never larger than the clamped one, so passing here covers both
        // boundaries.
        const int32_t d = std::max({axisDistance(ia, ic, NX, Boundary::kPeriodic),
                                    axisDistance(ja, jc, NY, Boundary::kPeriodic),
                                    axisDistance(ka, kc, NZ, Boundary::kPeriodic)});
        // At distance 2 or more, neither site is in the other's list of 26 neighbours, so blocks
        // working on the same sector number never read a site that another is rewriting.
        ASSERT_GE(d, 2) << NX << "x" << NY << "x" << NZ;
      }
  }
}

// A run restored from its box (prepare, cells, ghosts) continues as the original does.
TEST(ParallelEngine, RestoredBoxContinuesAsTheOriginal) {
  // 300 orientations do not fit in 8 bits, which is why the restored cells go into the 16-bit
  // lattice, words().
  const Case c{20, 16, 12, Boundary::kPeriodic, 26, 300, 0.0f, 0.242f, 4, 4};
  RunState run = runOf(c), copy = runOf(c);
  ParallelEngine a, b;
  a.start(paramsOf(c), run, {c.boundary, 2, c.blockSide}, seedOfStep(0));
  for (int step = 1; step <= 2; ++step) a.step(run, seedOfStep(step));
  // Prepares the engine without drawing a structure. It also gets another thread count than the
  // first engine, which must make no difference.
  b.prepare(paramsOf(c), copy, {c.boundary, 3, c.blockSide});
  for (int32_t k = 1; k <= c.NZ; ++k)
    for (int32_t j = 1; j <= c.NY; ++j)
      for (int32_t i = 1; i <= c.NX; ++i)
        b.words().cells[b.words().index(i, j, k)] = static_cast<uint16_t>(a.at(i, j, k));
  // The cells were written directly, so the ghost cells must be refreshed before the next step
  // reads neighbours.
  b.words().refreshGhosts();
  // The engine adds to the count it is given, so the copy has to start from the accepted attempts
  // of the first two steps.
  copy.NSUCC = run.NSUCC;
  // Numbering goes on at 3 for both engines: the seeds depend on the step number, and starting
  // again at 1 would repeat earlier draws.
  for (int step = 3; step <= c.steps; ++step) {
    a.step(run, seedOfStep(step));
    b.step(copy, seedOfStep(step));
  }
  EXPECT_EQ(boxOf(b, c), boxOf(a, c));
  EXPECT_EQ(copy.NSUCC, run.NSUCC);
}

// The measurements read the engine's lattice through its view as they read IQ.
TEST(ParallelEngine, ViewMeasuresAsTheCopyInIQ) {
  const Case c{40, 30, 20, Boundary::kPeriodic, 26, 48, 0.0f, 0.242f, 8, 3};
  RunParams p = paramsOf(c);
  loadBuiltinTable(p);
  p.NX = c.NX, p.NY = c.NY, p.NZ = c.NZ, p.NQ = c.NQ;
  p.IPLANE = {5, 7, 9, 33, 25, 16};
  RunState run = runOf(c);
  ParallelEngine engine;
  engine.start(p, run, {c.boundary, 2, c.blockSide}, seedOfStep(0));
  for (int step = 1; step <= c.steps; ++step) engine.step(run, seedOfStep(step));
  auto IQ = std::make_unique<Lattice>();
  engine.copyTo(*IQ);
  EXPECT_EQ(meanGrainSize(p, engine.view(), 1, nullptr), meanGrainSize(p, boxOf(*IQ, p.NX, p.NY, p.NZ), 1, nullptr));
}

}  // namespace
}  // namespace mc
