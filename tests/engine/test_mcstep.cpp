// The engine's Monte Carlo step against the plain reading of the model: from the same
// seeds both must leave the same lattice, success count and generator state.
#include <gtest/gtest.h>

#include <memory>
#include <string>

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

// Steps 1..steps of the reference on (pa, ra, A) and of the engine on (pb, rb, B),
// each compared at once: lattice, success count and generator state.
void compareSteps(const RunParams& pa, RunState& ra, Lattice& A, RunState& rb, Lattice& B,
                  StepTables& tables, uint32_t seed, uint32_t first, uint32_t steps,
                  const std::string& what) {
  Lecuyer ga, gb;
  for (uint32_t step = first; step < first + steps; ++step) {
    ga.seed(seedPairFor(seed, step));
    gb.seed(seedPairFor(seed, step));
    ra.NSUCC += testing::referenceStep(pa, ra, ga, A);
    monteCarloStep(rb, gb, B, tables);
    ASSERT_EQ(A.v, B.v) << what << " seed " << seed << " step " << step;
    ASSERT_EQ(ra.NSUCC, rb.NSUCC) << what << " seed " << seed << " step " << step;
    ASSERT_EQ(ga.state(), gb.state()) << what << " seed " << seed << " step " << step;
  }
}

// The vector code (where the processor has it) and the plain code of every part of
// the step: draws, lattice copy and masks.
constexpr bool kPaths[] = {false, true};
const char* pathName(bool portable) { return portable ? "plain code" : "vector code"; }

class StepAgainstReference : public ::testing::TestWithParam<StepCase> {};

TEST_P(StepAgainstReference, SameLatticeCountAndGenerator) {
  const StepCase& c = GetParam();
  for (bool portable : kPaths)
    for (uint32_t seed : {1u, 77u}) {
      RunParams pa, pb;
      RunState ra, rb;
      auto A = std::make_unique<Lattice>(), B = std::make_unique<Lattice>();
      Lecuyer ga, gb;
      setUp(c, pa, ra, seed, *A, ga);
      setUp(c, pb, rb, seed, *B, gb);
      auto tables = std::make_unique<StepTables>();
      prepareStep(pb, rb, *tables);
      tables->portable = portable;
      loadStep(*B, *tables);
      ASSERT_EQ(tables->lattice.width, widthFor(pb.NQ));
      compareSteps(pa, ra, *A, rb, *B, *tables, seed, 1, 6, pathName(portable));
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
                      StepCase{"BeyondBytesFewFractions", 5, 6, 7, 300, 26, 6},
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
                      StepCase{"BeyondBytesBlocks", 6, 5, 18, 300, 26, 15},
                      // 16-bit cells (NQ 256..65535) and 32-bit cells (above).
                      StepCase{"Orientations256", 6, 7, 8, 256, 26, 0},
                      StepCase{"Orientations1000", 7, 6, 9, 1000, 26, 0},
                      StepCase{"Orientations1000Six", 7, 6, 9, 1000, 6, 0},
                      StepCase{"Weighted1000", 7, 6, 9, 1000, 26, 15},
                      StepCase{"WideOneFraction", 6, 7, 5, 300, 26, 2.0f},
                      StepCase{"WideAllPairsWeighted", 6, 7, 5, 300, 26, 200},
                      StepCase{"Orientations65535", 5, 6, 7, 65535, 26, 0},
                      StepCase{"Orientations70000", 6, 5, 7, 70000, 26, 0},
                      StepCase{"Weighted70000", 5, 6, 7, 70000, 26, 15},
                      StepCase{"Weighted70000Wide", 5, 6, 7, 70000, 26, 180},
                      StepCase{"WideSlab", 9, 1, 7, 4096, 26, 0},
                      StepCase{"WideSingleSite", 1, 1, 1, 70000, 26, 15}),
    [](const auto& info) { return std::string(info.param.name); });

// The step for weights in no band pattern (every energy summed in list order) is
// reached only by such tables; forced here on cases of every kind.
TEST(MonteCarloStep, SummedEnergiesAgainstReference) {
  for (const StepCase& c : {StepCase{"", 7, 5, 9, 48, 26, 15}, StepCase{"", 11, 12, 10, 48, 26, 22.5f},
                            StepCase{"", 8, 7, 6, 3, 26, 200}, StepCase{"", 9, 1, 7, 48, 26, 15},
                            StepCase{"", 12, 11, 10, 48, 26, 15, 3000.0f, 3.0f},
                            StepCase{"", 7, 6, 9, 1000, 26, 15}, StepCase{"", 6, 7, 5, 300, 26, 2.0f}}) {
    RunParams pa, pb;
    RunState ra, rb;
    auto A = std::make_unique<Lattice>(), B = std::make_unique<Lattice>();
    Lecuyer ga, gb;
    setUp(c, pa, ra, 3, *A, ga);
    setUp(c, pb, rb, 3, *B, gb);
    auto tables = std::make_unique<StepTables>();
    prepareStep(pb, rb, *tables);
    ASSERT_TRUE(tables->rules.weighted);
    tables->rules.bandFrac = false;
    compareSteps(pa, ra, *A, rb, *B, *tables, 3, 1, 4, "summed");
  }
}

// Late in a run most candidates are like ones (from a neighbour in the same grain)
// and the few unlike ones sit on grain boundaries: a lattice coarsened for 100 steps
// by the engine, then both steps from it.
TEST(MonteCarloStep, CoarsenedLatticeAgainstReference) {
  for (const StepCase& c : {StepCase{"Potts", 16, 15, 17, 48, 26, 0}, StepCase{"Weighted", 16, 15, 17, 48, 26, 15},
                            StepCase{"Wide", 16, 15, 17, 1000, 26, 0}, StepCase{"Widest", 12, 13, 11, 70000, 26, 0}})
    for (bool portable : kPaths) {
      RunParams pa, pb;
      RunState ra, rb;
      auto A = std::make_unique<Lattice>(), B = std::make_unique<Lattice>();
      Lecuyer ga, gb;
      setUp(c, pa, ra, 9, *A, ga);
      setUp(c, pb, rb, 9, *B, gb);
      auto tables = std::make_unique<StepTables>();
      prepareStep(pb, rb, *tables);
      tables->portable = portable;
      for (uint32_t step = 1; step <= 100; ++step) {
        gb.seed(seedPairFor(9, step));
        monteCarloStep(rb, gb, *B, *tables);
      }
      // Coarse indeed: most inner sites have all six face neighbours alike.
      int inside = 0, inner = 0;
      for (int32_t i = 2; i < pb.NX; ++i)
        for (int32_t j = 2; j < pb.NY; ++j)
          for (int32_t k = 2; k < pb.NZ; ++k) {
            const int32_t q = (*B)(i, j, k);
            ++inner;
            inside += (*B)(i - 1, j, k) == q && (*B)(i + 1, j, k) == q && (*B)(i, j - 1, k) == q &&
                      (*B)(i, j + 1, k) == q && (*B)(i, j, k - 1) == q && (*B)(i, j, k + 1) == q;
          }
      ASSERT_GT(2 * inside, inner) << c.name;
      *A = *B;
      ra.NSUCC = rb.NSUCC;
      std::string what = c.name;
      what.append(", ").append(pathName(portable));
      compareSteps(pa, ra, *A, rb, *B, *tables, 9, 101, 5, what);
    }
}

// A lattice value outside 1..NQ (never one of a run) fits no narrow cell: the step
// then works on 32-bit cells and still matches the reference.
TEST(MonteCarloStep, ValueOutsideTheOrientationsAgainstReference) {
  const StepCase c{"", 7, 6, 8, 48, 26, 0};
  for (int32_t stray : {0, 300, 70000})
    for (bool portable : kPaths) {
      RunParams pa, pb;
      RunState ra, rb;
      auto A = std::make_unique<Lattice>(), B = std::make_unique<Lattice>();
      Lecuyer ga, gb;
      setUp(c, pa, ra, 4, *A, ga);
      setUp(c, pb, rb, 4, *B, gb);
      for (int32_t k = 1; k <= 8; ++k) (*A)(3, 3, k) = (*B)(3, 3, k) = stray;
      auto tables = std::make_unique<StepTables>();
      prepareStep(pb, rb, *tables);
      tables->portable = portable;
      loadStep(*B, *tables);
      ASSERT_EQ(tables->lattice.width, CellWidth::k32);
      compareSteps(pa, ra, *A, rb, *B, *tables, 4, 1, 4, pathName(portable));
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
