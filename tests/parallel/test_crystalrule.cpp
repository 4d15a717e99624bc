// Crystal orientations in the parallel engine: through the shared site rule, the same
// lattice and count as the plain reading of the sector ordering with the crystal
// weights, on 8- and 16-bit cells.
#include <gtest/gtest.h>

#include <vector>

#include "engine/crystalweights.h"
#include "parallel/parallelengine.h"
#include "reference_sector_step.h"

namespace mc {
namespace {

// Engine and reference start from the same seed and are compared after each step, so a mismatch is
// reported at the first step that shows it.
TEST(CrystalRule, ParallelStepAsThePlainReading) {
  struct Case {
    OrientationModel model;
    int32_t NQ;
    Boundary boundary;
    Texture texture;
  };
  // 48 orientations fit an 8-bit cell; 300 and 1000 do not.
  const Case cases[] = {
      {OrientationModel::kCubic, 48, Boundary::kPeriodic, {TextureKind::kFibre, {0, 0, 1}, 3.0}},
      {OrientationModel::kHexagonal, 300, Boundary::kClamped, {TextureKind::kFibre, {0, 0, 1}, 3.0}},
      {OrientationModel::kCubic, 1000, Boundary::kPeriodic, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << orientationModelName(c.model) << " NQ " << c.NQ);
    RunParams p;
    p.NX = 10;
    p.NY = 9;
    p.NZ = 8;
    p.NQ = c.NQ;
    RunState run;
    run.NNEIGH = 26;
    run.MISPAR = 15.0f;
    run.DTHETA = 360.0f / static_cast<float>(c.NQ);
    run.BETAJ = 0.5f;
    CrystalSettings cs;
    cs.model = c.model;
    cs.texture = c.texture;
    cs.seed = 4;
    // One weight object serves both sides, so this test compares the stepping and not the weights
    // themselves.
    const auto w = makeCrystalWeights(cs, c.NQ, run.MISPAR);
    ParallelEngine engine;
    engine.useCrystals(w);
    const auto seed = [](int s) { return seedPairFor(11, static_cast<uint32_t>(s)); };
    engine.start(p, run, {c.boundary, 2, 4, 2}, seed(0));
    // The block side must be the 4 given to the engine: it fixes the blocks, and with them the
    // random streams.
    const BlockLayout layout = makeBlockLayout(p.NX, p.NY, p.NZ, 4);
    testing::PlainLattice ref{p.NX, p.NY, p.NZ, std::vector<int32_t>(static_cast<std::size_t>(p.NX * p.NY * p.NZ))};
    testing::referenceFill(layout, c.NQ, seed(0), ref);
    const auto weight = [&](int32_t a, int32_t b) { return (*w)(a, b); };
    int64_t refSucc = 0;
    // Seed 0 belongs to the fill, so steps count from 1. run.NSUCC accumulates over the steps,
    // which is why refSucc is a running sum.
    for (int step = 1; step <= 4; ++step) {
      engine.step(run, seed(step));
      refSucc += testing::referenceSectorStep(layout, c.boundary, run, seed(step), ref, 2, weight);
      // Collected with i fastest, the order in which PlainLattice stores its sites.
      std::vector<int32_t> box;
      for (int32_t k = 1; k <= p.NZ; ++k)
        for (int32_t j = 1; j <= p.NY; ++j)
          for (int32_t i = 1; i <= p.NX; ++i) box.push_back(engine.at(i, j, k));
      ASSERT_EQ(box, ref.v) << "step " << step;
      ASSERT_EQ(run.NSUCC, refSucc) << "step " << step;
    }
    // Two lattices on which nothing was ever accepted would also agree.
    EXPECT_GT(run.NSUCC, 0);
  }
}

}  // namespace
}  // namespace mc
