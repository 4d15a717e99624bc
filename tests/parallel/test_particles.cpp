// Inert particles in the parallel engine: placed from the seed after the random fill,
// and stepped through the shared site rule as the plain reading of the sector ordering
// steps them; a particle never changes.
#include <gtest/gtest.h>

#include <vector>

#include "engine/crystalweights.h"
#include "engine/pairweight.h"
#include "engine/particleplacement.h"
#include "parallel/parallelengine.h"
#include "reference_sector_step.h"

namespace mc {
namespace {

// Compares the lattice and count with the reference after each step, then checks the particle
// sites against the placement itself.
TEST(ParticleRule, ParallelStepAsThePlainReadingParticlesStay) {
  struct Case {
    int32_t NQ;
    float MISPAR;
    OrientationModel model;
    Boundary boundary;
    ParticleSettings particles;
  };
  const Case cases[] = {
      {48, 0.0f, OrientationModel::kCircle, Boundary::kPeriodic, {0.1, 0}},
      {48, 15.0f, OrientationModel::kCircle, Boundary::kClamped, {0.05, 1}},
      {300, 15.0f, OrientationModel::kCubic, Boundary::kPeriodic, {0.08, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "NQ " << c.NQ << " MISPAR " << c.MISPAR);
    RunParams p;
    p.NX = 12;
    p.NY = 10;
    p.NZ = 9;
    p.NQ = c.NQ;
    RunState run;
    run.NNEIGH = 26;
    run.MISPAR = c.MISPAR;
    run.DTHETA = 360.0f / static_cast<float>(c.NQ);
    run.BETAJ = 0.5f;
    CrystalSettings cs;
    cs.model = c.model;
    cs.seed = 6;
    const auto w = makeCrystalWeights(cs, c.NQ, run.MISPAR);
    ParallelEngine engine;
    engine.useCrystals(w);
    // The settings and the seed 6 must be the ones given to placeParticles below, or the reference
    // would hold its particles elsewhere.
    engine.useParticles(c.particles, 6);
    const auto seed = [](int s) { return seedPairFor(13, static_cast<uint32_t>(s)); };
    engine.start(p, run, {c.boundary, 2, 4, 2}, seed(0));
    const BlockLayout layout = makeBlockLayout(p.NX, p.NY, p.NZ, 4);
    testing::PlainLattice ref{p.NX, p.NY, p.NZ, std::vector<int32_t>(static_cast<std::size_t>(p.NX * p.NY * p.NZ))};
    testing::referenceFill(layout, c.NQ, seed(0), ref);
    const ParticleSites sites = placeParticles(c.particles, 6, p.NX, p.NY, p.NZ, c.boundary);
    // Particles overwrite a complete fill, so a particle site still uses up its draw and the other
    // sites keep their orientations. The index s runs with i fastest from 0: in this 12 x 10 x 9
    // box, site (3, 2, 1) is 2 + 12 * 1 = 14.
    for (std::size_t s = 0; s < ref.v.size(); ++s)
      if (sites.at(static_cast<int64_t>(s))) ref.v[s] = 0;
    // Called for unlike pairs only. The test for 0 comes first because the fill draws orientations
    // from 1 to NQ, so a particle has no misorientation to look up; its bond costs a full 1.
    // Without a crystal table the circle's weight is used.
    const auto weight = [&](int32_t a, int32_t b) {
      if (a == 0 || b == 0 || run.MISPAR < kMisparOff) return 1.0f;
      return w ? (*w)(a, b) : pairWeight(a, b, run.MISPAR, run.DTHETA);
    };
    auto box = [&] {
      std::vector<int32_t> v;
      for (int32_t k = 1; k <= p.NZ; ++k)
        for (int32_t j = 1; j <= p.NY; ++j)
          for (int32_t i = 1; i <= p.NX; ++i) v.push_back(engine.at(i, j, k));
      return v;
    };
    // Settles the fill and the placement first, so a later mismatch comes from a step.
    ASSERT_EQ(box(), ref.v);
    int64_t refSucc = 0;
    for (int step = 1; step <= 4; ++step) {
      engine.step(run, seed(step));
      // The final `true` makes the reference reject an attempt when the site or its candidate is
      // 0; without the second condition a particle could spread into its neighbours.
      refSucc += testing::referenceSectorStep(layout, c.boundary, run, seed(step), ref, 2, weight, true);
      ASSERT_EQ(box(), ref.v) << "step " << step;
      ASSERT_EQ(run.NSUCC, refSucc) << "step " << step;
    }
    const std::vector<int32_t> after = box();
    // Holds both ways: no particle took an orientation, and no other site became 0.
    for (std::size_t s = 0; s < after.size(); ++s) ASSERT_EQ(after[s] == 0, sites.at(static_cast<int64_t>(s))) << s;
    EXPECT_GT(run.NSUCC, 0);
  }
}

}  // namespace
}  // namespace mc
