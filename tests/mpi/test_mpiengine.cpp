// The engine on processes against the one-process parallel engine: the same initial
// structure, the same counts and mean grain size (measured piecewise) after every step,
// the energy kept by the summed changes equal to a full recount after every step,
// the same intercept traces and the same lattice after the last, cell for cell, for
// clamped and periodic boxes, plain and weighted rules, 8- and 16-bit cells and one or
// two threads per process; a box too small for the processes is refused on every one
// of them.
#include <gtest/gtest.h>
#include <mpi.h>

#include <string>
#include <vector>

#include "engine/boundaryenergy.h"
#include "engine/grnsiz.h"
#include "mpi/distributedmeangrainsize.h"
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
  p.param(kDX) = 2.5e-6f;
  // Measured planes on the box's faces and inside it, so that some cross several
  // processes and some lie on one.
  p.iplane(1) = 1;
  p.iplane(4) = c.NX / 2 + 1;
  p.iplane(2) = 2;
  p.iplane(5) = c.NY;
  p.iplane(3) = c.NZ / 2;
  p.iplane(6) = c.NZ;
  return p;
}

struct Recorder final : TraceSink {
  void record(int which, const TraceRecord& r) override { all.push_back({which, r}); }
  struct Entry {
    int which;
    TraceRecord r;
    bool operator==(const Entry& o) const {
      return which == o.which && r.MCSTEP == o.r.MCSTEP && r.position == o.r.position && r.sum == o.r.sum &&
             r.count == o.r.count;
    }
  };
  std::vector<Entry> all;
};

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
      // Sub-boxes two sites thick, the same process on both sides along a periodic axis.
      {4, 6, 4, Boundary::kPeriodic, 26, 48, 15.0f, 0.242f, 2, 4},
      {4, 6, 4, Boundary::kClamped, 26, 48, 0.0f, 0.242f, 2, 4},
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
    int64_t energy = 0;
    if (root) {
      ASSERT_EQ(box, boxOf(reference, c)) << "initial structure";
      energy = boundaryEnergy(reference.view(), c.boundary, engine.bondWeights());
    }
    for (int step = 1; step <= c.steps; ++step) {
      const int64_t change = engine.step(run, seedOfStep(step));
      const float DAVG = distributedMeanGrainSize(engine, p, step, nullptr);
      if (root) {
        reference.step(one, seedOfStep(step));
        EXPECT_EQ(run.NSUCC, one.NSUCC) << "step " << step;
        energy += change;
        EXPECT_EQ(energy, boundaryEnergy(reference.view(), c.boundary, engine.bondWeights())) << "step " << step;
        EXPECT_EQ(DAVG, meanGrainSize(p, reference.view(), step, nullptr)) << "step " << step;
      }
    }
    box = engine.gather();
    // Step 40 writes the traces.
    Recorder pieces, whole;
    distributedMeanGrainSize(engine, p, 40, &pieces);
    if (root) {
      EXPECT_EQ(box, boxOf(reference, c)) << "after " << c.steps << " steps";
      EXPECT_GT(one.NSUCC, 0);
      meanGrainSize(p, reference.view(), 40, &whole);
      EXPECT_FALSE(whole.all.empty());
      EXPECT_TRUE(pieces.all == whole.all);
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
