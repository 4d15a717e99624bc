// The engine's Monte Carlo step against the plain reading of the model: from the same
// seeds both must leave the same lattice, success count and generator state.
#include <gtest/gtest.h>

#include <memory>

#include "engine/mcstep.h"
#include "engine/reference_step.h"
#include "engine/runstart.h"

namespace mc {
namespace {

struct StepCase {
  const char* name;
  float NX, NY, NZ, NQ, NNEIGH, MISPAR, TEMPK = 923.0f, ZCOORD = 13.0f;
};

void setUp(const StepCase& c, RunParams& p, RunState& run, uint32_t seed, Lattice& IQ,
           Lecuyer& rng) {
  loadBuiltinTable(p);
  p.param(kNX) = c.NX;
  p.param(kNY) = c.NY;
  p.param(kNZ) = c.NZ;
  p.param(kNQ) = c.NQ;
  p.param(kNNEIGH) = c.NNEIGH;
  p.param(kMISPAR) = c.MISPAR;
  p.param(kTEMPK) = c.TEMPK;
  p.param(kZCOORD) = c.ZCOORD;
  runStartDerive(p, run);
  runStartInitialise(p, run, seedPairFor(seed, 0), rng, IQ);
}

class StepAgainstReference : public ::testing::TestWithParam<StepCase> {};

TEST_P(StepAgainstReference, SameLatticeCountAndGenerator) {
  const StepCase& c = GetParam();
  for (uint32_t seed : {1u, 77u}) {
    RunParams pa, pb;
    RunState ra, rb;
    auto A = std::make_unique<Lattice>(), B = std::make_unique<Lattice>();
    Lecuyer ga, gb;
    setUp(c, pa, ra, seed, *A, ga);
    setUp(c, pb, rb, seed, *B, gb);
    auto tables = std::make_unique<StepTables>();
    prepareStep(pb, rb, *tables);
    for (uint32_t step = 1; step <= 6; ++step) {
      ga.seed(seedPairFor(seed, step));
      gb.seed(seedPairFor(seed, step));
      ra.NSUCC += testing::referenceStep(pa, ra, ga, *A);
      monteCarloStep(rb, gb, *B, *tables);
      ASSERT_EQ(A->v, B->v) << "seed " << seed << " step " << step;
      ASSERT_EQ(ra.NSUCC, rb.NSUCC) << "seed " << seed << " step " << step;
      ASSERT_EQ(ga.state(), gb.state()) << "seed " << seed << " step " << step;
    }
    EXPECT_GT(rb.NSUCC, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, StepAgainstReference,
    ::testing::Values(StepCase{"Potts26", 7, 5, 9, 48, 26, 0},
                      StepCase{"Weighted26", 7, 5, 9, 48, 26, 15},
                      StepCase{"Potts6", 6, 6, 6, 48, 6, 0},
                      StepCase{"Weighted6", 9, 4, 5, 48, 6, 15},
                      StepCase{"FewOrientations", 8, 8, 8, 3, 26, 0},
                      StepCase{"AllPairsWeighted", 8, 7, 6, 3, 26, 200},
                      StepCase{"SevenOrientations", 5, 9, 7, 7, 13, 100},
                      StepCase{"ByteLimit", 6, 7, 8, 255, 26, 40},
                      StepCase{"BeyondBytes", 5, 6, 7, 300, 26, 15},
                      StepCase{"OneOrientation", 5, 5, 5, 1, 26, 0},
                      StepCase{"SingleSite", 1, 1, 1, 48, 26, 15},
                      StepCase{"Line", 1, 11, 1, 4, 26, 0},
                      StepCase{"Slab", 9, 1, 7, 48, 26, 15},
                      StepCase{"Cold", 7, 7, 7, 48, 26, 15, 20.0f, 3.0f},
                      StepCase{"Hot", 7, 7, 7, 48, 26, 15, 50000.0f, 13.0f},
                      StepCase{"TinyMispar", 6, 5, 4, 48, 20, 0.00005f},
                      StepCase{"FractionalNeighbours", 7, 6, 5, 48, 25.9f, 15},
                      StepCase{"TwoFractions", 11, 12, 10, 48, 26, 22.5f},
                      StepCase{"ManyFractions", 10, 9, 11, 48, 26, 100},
                      StepCase{"WeightedWarm", 12, 11, 10, 48, 26, 15, 3000.0f, 3.0f},
                      // Boxes with whole blocks of the lattice copy and a rest.
                      StepCase{"Blocks", 10, 6, 19, 48, 26, 0},
                      StepCase{"BlocksWeighted", 9, 5, 17, 48, 26, 15},
                      StepCase{"WholeBlocks", 8, 3, 32, 5, 26, 0},
                      StepCase{"BeyondBytesBlocks", 6, 5, 18, 300, 26, 15}),
    [](const auto& info) { return std::string(info.param.name); });

// The step for weights in no band pattern (every energy summed in list order) is
// reached only by such tables; forced here on cases of every kind.
TEST(MonteCarloStep, SummedEnergiesAgainstReference) {
  for (const StepCase& c : {StepCase{"", 7, 5, 9, 48, 26, 15}, StepCase{"", 11, 12, 10, 48, 26, 22.5f},
                            StepCase{"", 8, 7, 6, 3, 26, 200}, StepCase{"", 9, 1, 7, 48, 26, 15},
                            StepCase{"", 12, 11, 10, 48, 26, 15, 3000.0f, 3.0f}}) {
    RunParams pa, pb;
    RunState ra, rb;
    auto A = std::make_unique<Lattice>(), B = std::make_unique<Lattice>();
    Lecuyer ga, gb;
    setUp(c, pa, ra, 3, *A, ga);
    setUp(c, pb, rb, 3, *B, gb);
    auto tables = std::make_unique<StepTables>();
    prepareStep(pb, rb, *tables);
    ASSERT_TRUE(tables->weighted);
    tables->bandFrac = false;
    for (uint32_t step = 1; step <= 4; ++step) {
      ga.seed(seedPairFor(3, step));
      gb.seed(seedPairFor(3, step));
      ra.NSUCC += testing::referenceStep(pa, ra, ga, *A);
      monteCarloStep(rb, gb, *B, *tables);
      ASSERT_EQ(A->v, B->v) << c.NQ << " " << c.MISPAR << " step " << step;
      ASSERT_EQ(ra.NSUCC, rb.NSUCC);
      ASSERT_EQ(ga.state(), gb.state());
    }
  }
}

TEST(MonteCarloStep, LikeCandidateIsCountedWithoutChange) {
  // One orientation: every candidate equals q0, every attempt succeeds and changes nothing.
  const StepCase c{"", 4, 4, 4, 1, 26, 0};
  RunParams p;
  RunState run;
  auto IQ = std::make_unique<Lattice>();
  Lecuyer rng;
  setUp(c, p, run, 5, *IQ, rng);
  auto tables = std::make_unique<StepTables>();
  prepareStep(p, run, *tables);
  const auto before = IQ->v;
  monteCarloStep(run, rng, *IQ, *tables);
  monteCarloStep(run, rng, *IQ, *tables);
  EXPECT_EQ(run.NSUCC, 2 * 64);
  EXPECT_EQ(IQ->v, before);
}

}  // namespace
}  // namespace mc
