// Crystal orientations in the exact engine: the pair weights from the disorientation,
// and the step through the shared site rule against the plain reading with those
// weights, for 8-, 16- and 32-bit cells (table and computed weights).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "crystal/disorientation.h"
#include "engine/crystalweights.h"
#include "engine/mcstep.h"
#include "engine/reference_step.h"
#include "engine/runstart.h"

namespace mc {
namespace {

// The weight read plainly: Read-Shockley on the disorientation, to the nearest 2^-15.
float plainWeight(const CrystalWeights& c, float MISPAR, int32_t a, int32_t b) {
  if (a == b) return 0.0f;
  if (a == 0 || b == 0) return 1.0f;
  const auto& q = c.orientations();
  const float theta = static_cast<float>(disorientationDegrees(q[a], q[b], c.symmetry()));
  float w = 1.0f;
  if (theta < MISPAR) {
    const float x = theta / MISPAR;
    w = x * (1.0f - std::log(x));
  }
  return static_cast<float>(std::round(static_cast<double>(w) * 32768.0) / 32768.0);
}

CrystalSettings settings(OrientationModel m, Texture t = {}) {
  CrystalSettings c;
  c.model = m;
  c.texture = t;
  c.seed = 99;
  return c;
}

TEST(CrystalWeights, FromTheDisorientationParticlesWeighOne) {
  for (OrientationModel m : {OrientationModel::kCubic, OrientationModel::kHexagonal}) {
    const auto w = makeCrystalWeights(settings(m), 40, 15.0f);
    ASSERT_TRUE(w && w->table());
    int fractional = 0;
    for (int32_t a = 0; a <= 40; ++a)
      for (int32_t b = 0; b <= 40; ++b) {
        ASSERT_EQ((*w)(a, b), plainWeight(*w, 15.0f, a, b)) << a << " " << b;
        ASSERT_EQ((*w)(a, b), (*w)(b, a));
        fractional += (*w)(a, b) > 0.0f && (*w)(a, b) < 1.0f;
      }
    EXPECT_EQ((*w)(0, 7), 1.0f);
    EXPECT_EQ((*w)(0, 0), 0.0f);
    // A sharp fibre makes most pairs low-angle ones, random orientations few.
    const auto fibre = makeCrystalWeights(settings(m, {TextureKind::kFibre, {0, 0, 1}, 2.0}), 40, 15.0f);
    int fibreFractional = 0;
    for (int32_t a = 1; a <= 40; ++a)
      for (int32_t b = 1; b <= 40; ++b) fibreFractional += (*fibre)(a, b) < 1.0f && a != b;
    EXPECT_GT(fibreFractional, 3 * fractional);
  }
  EXPECT_EQ(makeCrystalWeights(CrystalSettings{}, 40, 15.0f), nullptr);
  // The same settings give the same orientations; another seed others.
  CrystalSettings other = settings(OrientationModel::kCubic);
  other.seed = 100;
  EXPECT_EQ(drawRunOrientations(settings(OrientationModel::kCubic), 5)[3].x,
            drawRunOrientations(settings(OrientationModel::kCubic), 5)[3].x);
  EXPECT_NE(drawRunOrientations(other, 5)[3].x, drawRunOrientations(settings(OrientationModel::kCubic), 5)[3].x);
}

struct CrystalCase {
  OrientationModel model;
  float NQ, MISPAR, NNEIGH;
  Texture texture = {};
};

// Turns about z alone: many low-angle pairs, so that fractional weights decide often.
const Texture kSharpFibre{TextureKind::kFibre, {0, 0, 1}, 3.0};

TEST(CrystalRule, ExactStepAsThePlainReading) {
  const CrystalCase cases[] = {
      {OrientationModel::kCubic, 48, 15.0f, 26, kSharpFibre},      // 8-bit cells, table
      {OrientationModel::kHexagonal, 300, 20.0f, 18},               // 16-bit cells, table
      {OrientationModel::kCubic, 70000, 15.0f, 26, kSharpFibre},   // 32-bit cells, computed
      {OrientationModel::kCubic, 48, 0.0f, 26},        // no weighting: the plain Potts model
  };
  for (const CrystalCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << orientationModelName(c.model) << " NQ " << c.NQ << " MISPAR " << c.MISPAR);
    RunParams p;
    loadBuiltinTable(p);
    p.param(kNX) = 9;
    p.param(kNY) = 8;
    p.param(kNZ) = 10;
    p.param(kNQ) = c.NQ;
    p.param(kMISPAR) = c.MISPAR;
    p.param(kNNEIGH) = c.NNEIGH;
    p.param(kTEMPK) = 1500.0f;
    RunState ra, rb;
    runStartDerive(p, ra);
    runStartDerive(p, rb);
    auto A = std::make_unique<Lattice>(), B = std::make_unique<Lattice>();
    Lecuyer ga, gb;
    runStartInitialise(p, ra, seedPairFor(5, 0), ga, *A);
    runStartInitialise(p, rb, seedPairFor(5, 0), gb, *B);
    const auto w = makeCrystalWeights(settings(c.model, c.texture), p.NQ, rb.MISPAR);
    auto t = std::make_unique<StepTables>();
    t->rules.crystals = w;
    prepareStep(p, rb, *t);
    loadStep(*B, *t);
    const testing::ReferenceWeight plain = [&](int32_t a, int32_t b) { return plainWeight(*w, rb.MISPAR, a, b); };
    for (uint32_t step = 1; step <= 4; ++step) {
      ga.seed(seedPairFor(5, step));
      gb.seed(seedPairFor(5, step));
      ra.NSUCC += testing::referenceStep(p, ra, ga, *A, c.MISPAR > 0.0f ? plain : testing::ReferenceWeight{});
      monteCarloStepOnCopy(rb, gb, *t);
      storeStep(*t, *B);
      ASSERT_EQ(A->v, B->v) << "step " << step;
      ASSERT_EQ(ra.NSUCC, rb.NSUCC) << "step " << step;
    }
    EXPECT_GT(rb.NSUCC, 0);
  }
}

}  // namespace
}  // namespace mc
