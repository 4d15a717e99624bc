// The engine on processes against the one-process parallel engine: the same initial
// structure, the same counts after every step and the same lattice after the last,
// cell for cell, for clamped and periodic boxes, plain and weighted rules, 8- and
// 16-bit cells and one or two threads per process; a box too small for the processes is
// refused on every one of them.
#include <gtest/gtest.h>
#include <mpi.h>

#include <string>
#include <vector>

#include "mpi/mpiengine.h"
#include "parallel/parallelengine.h"

namespace mc {
namespace {

struct Case {
  int32_t NX, NY, NZ;
  Boundary boundary;
  int32_t NNEIGH, NQ;
  float MISPAR, BETAJ;
  int32_t blockSide;
  int steps;
  int threads = 1;
};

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
  run.DTHETA = 360.0f / static_cast<float>(c.NQ);
  run.BETAJ = c.BETAJ;
  return run;
}

std::vector<int32_t> boxOf(const ParallelEngine& e, const Case& c) {
  std::vector<int32_t> v;
  for (int32_t k = 1; k <= c.NZ; ++k)
    for (int32_t j = 1; j <= c.NY; ++j)
      for (int32_t i = 1; i <= c.NX; ++i) v.push_back(e.at(i, j, k));
  return v;
}

SeedPair seedOfStep(int step) { return seedPairFor(11, static_cast<uint32_t>(step)); }

int rankOfWorld() {
  int r = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &r);
  return r;
}

TEST(MpiEngine, SameLatticeAndCountsAsOneProcess) {
  const Case cases[] = {
      // box, boundary, NNEIGH, NQ, MISPAR, BETAJ, block side, steps, threads
      {16, 12, 10, Boundary::kClamped, 26, 48, 0.0f, 0.242f, 4, 4},
      {16, 12, 10, Boundary::kPeriodic, 26, 48, 0.0f, 0.242f, 4, 4},
      {16, 12, 10, Boundary::kClamped, 26, 48, 15.0f, 0.242f, 4, 4, 2},
      {16, 12, 10, Boundary::kPeriodic, 26, 48, 15.0f, 0.242f, 4, 4, 2},
      {9, 14, 11, Boundary::kPeriodic, 26, 300, 15.0f, 0.5f, 3, 3},  // uneven blocks, 16-bit cells
      {8, 8, 16, Boundary::kClamped, 13, 1000, 0.0f, 0.242f, 2, 3},  // cut along Z, half list
      {8, 8, 8, Boundary::kPeriodic, 26, 5, 0.0f, 1.05f, 2, 4},      // sectors of one site
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.NX << "x" << c.NY << "x" << c.NZ << " " << boundaryName(c.boundary)
                                      << " NQ " << c.NQ << " MISPAR " << c.MISPAR);
    const RunParams p = paramsOf(c);
    const ParallelSettings s{c.boundary, c.threads, c.blockSide, kRounds};
    RunState run = runOf(c);
    MpiEngine engine(MPI_COMM_WORLD);
    engine.start(p, run, s, seedOfStep(0));
    const bool root = rankOfWorld() == 0;
    RunState one = runOf(c);
    ParallelEngine reference;
    if (root) reference.start(p, one, s, seedOfStep(0));
    std::vector<int32_t> box = engine.gather();
    if (root) {
      ASSERT_EQ(box, boxOf(reference, c)) << "initial structure";
    }
    for (int step = 1; step <= c.steps; ++step) {
      engine.step(run, seedOfStep(step));
      if (root) {
        reference.step(one, seedOfStep(step));
        EXPECT_EQ(run.NSUCC, one.NSUCC) << "step " << step;
      }
    }
    box = engine.gather();
    if (root) {
      EXPECT_EQ(box, boxOf(reference, c)) << "after " << c.steps << " steps";
      EXPECT_GT(one.NSUCC, 0);
    }
  }
}

TEST(MpiEngine, ABoxTooSmallForTheProcessesIsRefusedOnEveryOne) {
  int ranks = 1;
  MPI_Comm_size(MPI_COMM_WORLD, &ranks);
  Case c{8, 8, 8, Boundary::kPeriodic, 26, 48, 0.0f, 0.242f, 32, 1};  // one block
  RunState run = runOf(c);
  MpiEngine engine(MPI_COMM_WORLD);
  if (ranks == 1) {
    engine.start(paramsOf(c), run, {c.boundary, 1, c.blockSide, kRounds}, seedOfStep(0));
    engine.step(run, seedOfStep(1));
    EXPECT_GT(run.NSUCC, 0);
  } else {
    EXPECT_THROW(engine.start(paramsOf(c), run, {c.boundary, 1, c.blockSide, kRounds}, seedOfStep(0)),
                 std::invalid_argument);
  }
}

}  // namespace
}  // namespace mc
