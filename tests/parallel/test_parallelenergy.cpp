// The parallel engine's boundary energy after every step equals the full count of its
// lattice, for any thread count (the same integer on 1, 2 and 7 threads), clamped and
// periodic, with and without the misorientation weighting.
#include <gtest/gtest.h>

#include <string>

#include "engine/boundaryenergy.h"
#include "parallel/parallelengine.h"

namespace mc {
namespace {

// One run's box, neighbour list and weighting; the thread count is left out because every case
// runs on all three.
struct Case {
  const char* name;
  int32_t NX, NY, NZ;
  Boundary boundary;
  int32_t NNEIGH, NQ;
  float MISPAR, BETAJ;
  float DTHETA = 0.0f;  // 0: 360 / NQ
};

TEST(ParallelEnergy, EveryStepKeepsTheFullCountOnAnyThreads) {
  // NQ 250 still fits a byte, 300 and 1000 do not. WeightedNoBand sets 7.3 degrees where 360 / 48
  // would give 7.5.
  const Case cases[] = {
      {"Potts", 12, 12, 12, Boundary::kClamped, 26, 48, 0.0f, 0.242f},
      {"PottsPeriodic", 12, 10, 14, Boundary::kPeriodic, 26, 48, 0.0f, 0.242f},
      {"PottsSixCold", 12, 12, 8, Boundary::kPeriodic, 6, 48, 0.0f, 1.0f},
      {"Weighted", 13, 11, 12, Boundary::kClamped, 26, 48, 15.0f, 0.242f},
      {"WeightedPeriodic", 12, 12, 12, Boundary::kPeriodic, 26, 48, 15.0f, 0.242f},
      {"WeightedNoBand", 12, 12, 12, Boundary::kPeriodic, 26, 48, 15.0f, 0.242f, 7.3f},
      {"Wide", 12, 12, 12, Boundary::kPeriodic, 26, 1000, 15.0f, 0.242f},
      {"WideClamped", 14, 9, 12, Boundary::kClamped, 26, 300, 15.0f, 0.242f},
      {"WideSix", 12, 12, 12, Boundary::kPeriodic, 6, 1000, 15.0f, 0.242f},
      {"WideBytes", 12, 12, 12, Boundary::kPeriodic, 26, 250, 15.0f, 0.242f},
      {"WideBytesClamped", 13, 11, 12, Boundary::kClamped, 26, 250, 60.0f, 0.242f},
      {"WidePotts", 12, 12, 12, Boundary::kClamped, 26, 1000, 0.0f, 0.242f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunParams p;
    p.NX = c.NX;
    p.NY = c.NY;
    p.NZ = c.NZ;
    p.NQ = c.NQ;
    RunState run;
    run.NNEIGH = c.NNEIGH;
    run.MISPAR = c.MISPAR;
    run.DTHETA = c.DTHETA > 0.0f ? c.DTHETA : 360.0f / static_cast<float>(c.NQ);
    run.BETAJ = c.BETAJ;
    // Built from the same MISPAR and DTHETA as the engine's run, so the full count weighs bonds by
    // the same settings.
    const BondWeights w = makeBondWeights(c.NQ, {run.MISPAR, run.DTHETA});
    std::vector<int64_t> byThreads;
    for (int threads : {1, 2, 7}) {
      SCOPED_TRACE(std::to_string(threads) + " threads");
      ParallelEngine e;
      // A fresh copy for each thread count, so that no run begins with the state an earlier one
      // left behind.
      RunState r = run;
      e.start(p, r, {c.boundary, threads, 4}, seedPairFor(9, 0));
      // Checked before any step too, so an error in the starting energy is not mistaken for one
      // made by stepping.
      ASSERT_EQ(e.energy(), boundaryEnergy(e.view(), c.boundary, w));
      for (uint32_t step = 1; step <= 4; ++step) {
        e.step(r, seedPairFor(9, step));
        ASSERT_EQ(e.energy(), boundaryEnergy(e.view(), c.boundary, w)) << "step " << step;
      }
      // The energy after step 4, stored in the order 1, 2, 7 threads; entry 0 is the
      // single-threaded run the others must match.
      byThreads.push_back(e.energy());
    }
    EXPECT_EQ(byThreads[1], byThreads[0]);
    EXPECT_EQ(byThreads[2], byThreads[0]);
  }
}

// A box written directly and recounted goes on with the energy of the original.
TEST(ParallelEnergy, RecountedBoxGoesOnAsTheOriginal) {
  RunParams p;
  p.NX = 12;
  p.NY = 10;
  p.NZ = 8;
  p.NQ = 48;
  RunState run;
  run.NNEIGH = 26;
  run.MISPAR = 15.0f;
  run.DTHETA = 7.5f;
  run.BETAJ = 0.242f;
  // Taken before `a` steps, so `b` gets the settings without anything the first step changes in
  // run.
  RunState copy = run;
  ParallelEngine a, b;
  a.start(p, run, {Boundary::kPeriodic, 2, 4}, seedPairFor(4, 0));
  a.step(run, seedPairFor(4, 1));
  // Three threads against two for `a`: the energies must agree all the same.
  b.prepare(p, copy, {Boundary::kPeriodic, 3, 4});
  // Writes the cells directly, past the lattice's set(). The cast to a byte loses nothing, as NQ
  // is 48.
  for (int32_t k = 1; k <= p.NZ; ++k)
    for (int32_t j = 1; j <= p.NY; ++j)
      for (int32_t i = 1; i <= p.NX; ++i) b.bytes().cells[b.bytes().index(i, j, k)] = static_cast<uint8_t>(a.at(i, j, k));
  // Neighbours across a face are read through the ghost cells, so these must follow the new cells
  // before the recount and the next step.
  b.bytes().refreshGhosts();
  b.recountEnergy();
  EXPECT_EQ(b.energy(), a.energy());
  // The same seed on both sides: step 2 must change both energies alike, which also tests the
  // recounted value as a starting point.
  a.step(run, seedPairFor(4, 2));
  b.step(copy, seedPairFor(4, 2));
  EXPECT_EQ(b.energy(), a.energy());
}

}  // namespace
}  // namespace mc
