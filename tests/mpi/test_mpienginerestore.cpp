// The engine on processes with crystal orientations, textures and particles, started at
// random and restored from a box mid-run, against the one-process parallel engine: the
// same initial structure (particles included), the same counts and energy changes
// every step and the same lattice, for clamped and periodic boxes and 8- and 16-bit
// cells; a restored share goes on exactly as the run it was taken from.
#include <gtest/gtest.h>
#include <mpi.h>

#include <algorithm>
#include <vector>

#include "engine/boundaryenergy.h"
#include "engine/crystalweights.h"
#include "mpi/mpiengine.h"
#include "parallel/parallelengine.h"

namespace mc {
namespace {

// A row that stops before the last field runs on one thread per process, and an empty brace leaves
// the texture or the particles at their defaults.
struct Case {
  int32_t NX, NY, NZ;
  Boundary boundary;
  int32_t NQ;
  OrientationModel model;
  Texture texture;
  ParticleSettings particles;
  int threads = 1;
};

// The measured planes stay at their defaults, since nothing in this test measures the grain size.
RunParams paramsOf(const Case& c) {
  RunParams p;
  p.NX = c.NX;
  p.NY = c.NY;
  p.NZ = c.NZ;
  p.NQ = c.NQ;
  return p;
}

// DTHETA divides the full circle among the NQ orientations: 7.5 degrees for 48, 1.2 for 300.
RunState runOf(const Case& c) {
  RunState run;
  run.NNEIGH = 26;
  run.MISPAR = 15.0f;
  run.DTHETA = 360.0f / static_cast<float>(c.NQ);
  run.BETAJ = 0.242f;
  return run;
}

// The one seed serves the orientations and the particles; the reference must be given the same
// one, or the initial structures differ.
CrystalSettings crystalsOf(const Case& c) {
  CrystalSettings s;
  s.model = c.model;
  s.texture = c.texture;
  s.seed = 0x5eed1234u;
  s.particles = c.particles;
  return s;
}

// Runs i fastest, then j, then k, the order the gathered box is compared in: in a 16 x 12 x 10
// box, site (1, 2, 1) is entry 16.
std::vector<int32_t> boxOf(const ParallelEngine& e, const Case& c) {
  std::vector<int32_t> v;
  for (int32_t k = 1; k <= c.NZ; ++k)
    for (int32_t j = 1; j <= c.NY; ++j)
      for (int32_t i = 1; i <= c.NX; ++i) v.push_back(e.at(i, j, k));
  return v;
}

// Step 0 seeds the start and steps 1 to 5 the sweeps; the engines agree only because each gets the
// same pair for the same step.
SeedPair seedOfStep(int step) { return seedPairFor(23, static_cast<uint32_t>(step)); }

TEST(MpiEngineCrystals, StartAndRestoreAsOneProcess) {
  const Texture fibre{TextureKind::kFibre, {1.0, 1.0, 1.0}, 10.0};
  const Case cases[] = {
      {16, 12, 10, Boundary::kClamped, 48, OrientationModel::kCubic, {}, {}},
      {16, 12, 10, Boundary::kPeriodic, 48, OrientationModel::kHexagonal, fibre, {}, 2},
      {16, 12, 10, Boundary::kClamped, 48, OrientationModel::kCircle, {}, {0.05, 0}},
      {16, 12, 10, Boundary::kPeriodic, 48, OrientationModel::kCubic, {}, {0.08, 1}, 2},
      {12, 14, 9, Boundary::kPeriodic, 300, OrientationModel::kCubic, fibre, {0.04, 1}},  // 16-bit cells
      {12, 14, 9, Boundary::kClamped, 300, OrientationModel::kCircle, {}, {}},
  };
  int rank = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  const bool root = rank == 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.NX << "x" << c.NY << "x" << c.NZ << " " << boundaryName(c.boundary)
                                      << " NQ " << c.NQ << " " << orientationModelName(c.model) << " particles "
                                      << c.particles.fraction);
    const RunParams p = paramsOf(c);
    const ParallelSettings s{c.boundary, c.threads, 4, kRounds};
    const CrystalSettings cs = crystalsOf(c);
    // Each engine counts into its own state, so that NSUCC can be compared between them.
    RunState run = runOf(c), one = runOf(c);
    MpiEngine engine(MPI_COMM_WORLD);
    engine.useCrystals(cs);
    engine.start(p, run, s, seedOfStep(0));
    ParallelEngine reference;
    if (root) {
      // The reference takes the weights and the particles in two calls, the engine on processes
      // takes both from the settings; either way they come before the start.
      reference.useCrystals(makeCrystalWeights(cs, c.NQ, one.MISPAR));
      reference.useParticles(cs.particles, cs.seed);
      reference.start(p, one, s, seedOfStep(0));
    }
    // Gathering involves every process, so it stays outside the root branch; only process 0 has a
    // reference to compare with.
    std::vector<int32_t> box = engine.gather();
    if (root) {
      const std::vector<int32_t> expected = boxOf(reference, c);
      ASSERT_EQ(box, expected) << "initial structure";
      if (c.particles.any()) {
        // Particle sites hold 0. Without one in the box, the case would pass without testing
        // particles.
        EXPECT_NE(std::count(expected.begin(), expected.end(), 0), 0);
      }
      EXPECT_EQ(boundaryEnergy(reference.view(), c.boundary, engine.bondWeights()), reference.energy());
    }
    // Two steps, then a second engine restored from the box; both go on.
    int64_t energy = root ? reference.energy() : 0;
    // Every process steps the engine, but only process 0 starts from a real energy and checks the
    // sum.
    for (int step = 1; step <= 2; ++step) {
      energy += engine.step(run, seedOfStep(step));
      if (root) reference.step(one, seedOfStep(step));
    }
    box = engine.gather();
    MpiEngine restored(MPI_COMM_WORLD);
    restored.useCrystals(cs);
    // A copy, so the restored run counts on its own from the state after step 2.
    RunState again = run;
    restored.restore(p, again, s, box);
    // The restored run inherits the energy reached so far, since its steps return only changes.
    int64_t restoredEnergy = energy;
    // The step numbers go on at 3 for both engines: a restored run needs the seeds the
    // uninterrupted one would use.
    for (int step = 3; step <= 5; ++step) {
      energy += engine.step(run, seedOfStep(step));
      restoredEnergy += restored.step(again, seedOfStep(step));
      if (root) {
        reference.step(one, seedOfStep(step));
        EXPECT_EQ(run.NSUCC, one.NSUCC) << "step " << step;
        EXPECT_EQ(again.NSUCC, one.NSUCC) << "restored, step " << step;
        EXPECT_EQ(energy, reference.energy()) << "step " << step;
        EXPECT_EQ(restoredEnergy, reference.energy()) << "restored, step " << step;
      }
    }
    box = engine.gather();
    const std::vector<int32_t> restoredBox = restored.gather();
    if (root) {
      const std::vector<int32_t> expected = boxOf(reference, c);
      EXPECT_EQ(box, expected) << "after 5 steps";
      EXPECT_EQ(restoredBox, expected) << "restored, after 5 steps";
      // Guards against lattices that agree only because nothing changed.
      EXPECT_GT(one.NSUCC, 0);
    }
  }
}

}  // namespace
}  // namespace mc
