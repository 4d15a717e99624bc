// Inert particles: their placement (fraction, no overlap, reproducible, refused when
// they cannot fit), and the exact engine's step with them through the shared site rule
// against the plain reading: a particle never changes and is never taken.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/crystalweights.h"
#include "engine/mcstep.h"
#include "engine/pairweight.h"
#include "engine/particleplacement.h"
#include "engine/reference_step.h"
#include "engine/runstart.h"

namespace mc {
namespace {

int64_t setBits(const ParticleSites& p) {
  int64_t n = 0;
  for (uint64_t w : p.bits) n += __builtin_popcountll(w);
  return n;
}

TEST(ParticlePlacement, FractionWithoutOverlapFromTheSeed) {
  struct Case {
    double F;
    int32_t R, NX, NY, NZ;
    Boundary b;
  };
  const Case cases[] = {
      {0.01, 0, 20, 20, 20, Boundary::kClamped}, {0.1, 0, 17, 9, 13, Boundary::kPeriodic},
      {0.05, 1, 30, 30, 30, Boundary::kClamped}, {0.2, 2, 24, 20, 28, Boundary::kPeriodic},
      {0.3, 1, 16, 16, 16, Boundary::kPeriodic}, {0.02, 3, 40, 40, 40, Boundary::kClamped},
  };
  EXPECT_EQ(sphereSites(0), 1);
  EXPECT_EQ(sphereSites(1), 7);
  EXPECT_EQ(sphereSites(2), 33);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "F " << c.F << " R " << c.R);
    const ParticleSettings s{c.F, c.R};
    const ParticleSites p = placeParticles(s, 21, c.NX, c.NY, c.NZ, c.b);
    const int64_t N = int64_t{c.NX} * c.NY * c.NZ;
    // Every sphere whole and apart from the others: the sites set are all of theirs.
    EXPECT_EQ(p.sites, p.spheres * sphereSites(c.R));
    EXPECT_EQ(setBits(p), p.sites);
    EXPECT_EQ(p.spheres, std::llround(c.F * static_cast<double>(N) / static_cast<double>(sphereSites(c.R))));
    EXPECT_NEAR(static_cast<double>(p.sites) / static_cast<double>(N), c.F, 0.5 * sphereSites(c.R) / double(N));
    EXPECT_EQ(placeParticles(s, 21, c.NX, c.NY, c.NZ, c.b).bits, p.bits);
    EXPECT_NE(placeParticles(s, 22, c.NX, c.NY, c.NZ, c.b).bits, p.bits);
  }
  // On a clamped box a sphere lies wholly inside: with the largest radius that fits a
  // side of 5, every centre lies on the middle plane x = 3, and each sphere has one site
  // on each of the faces x = 1 and x = 5 (a sphere wrapped across them would have more).
  const ParticleSites inside = placeParticles({0.04, 2}, 3, 5, 40, 40, Boundary::kClamped);
  int64_t low = 0, high = 0;
  for (int32_t k = 0; k < 40; ++k)
    for (int32_t j = 0; j < 40; ++j) {
      low += inside.at(0 + 5 * (j + 40 * k));
      high += inside.at(4 + 5 * (j + 40 * k));
    }
  EXPECT_EQ(low, inside.spheres);
  EXPECT_EQ(high, inside.spheres);
}

TEST(ParticlePlacement, WhatCannotBePlacedIsSaidWithWhatFits) {
  EXPECT_EQ(particleProblem({0.1, 1}, 20, 20, 20), "");
  EXPECT_EQ(particleProblem({}, 20, 20, 20), "");
  EXPECT_EQ(particleProblem({0.1, 5}, 20, 9, 20), "spheres of radius 5 do not fit a box side of 9 (at most radius 4)");
  EXPECT_EQ(particleProblem({0.001, 10}, 100, 100, 100),
            "one sphere of radius 10 holds 4169 sites, more than the fraction's 1000 of the box (at most radius 7)");
  EXPECT_THROW(placeParticles({0.45, 3}, 1, 40, 40, 40, Boundary::kPeriodic), std::invalid_argument);
}

struct StepCase {
  const char* name;
  float NQ, MISPAR;
  OrientationModel model;
  ParticleSettings particles;
};

TEST(ParticleRule, ExactStepAsThePlainReadingParticlesStay) {
  const StepCase cases[] = {
      {"Potts", 48, 0.0f, OrientationModel::kCircle, {0.1, 0}},
      {"circle weighted", 48, 15.0f, OrientationModel::kCircle, {0.05, 1}},
      {"circle weighted, 16-bit", 300, 15.0f, OrientationModel::kCircle, {0.1, 0}},
      {"cubic", 48, 15.0f, OrientationModel::kCubic, {0.1, 0}},
      {"32-bit", 70000, 10.0f, OrientationModel::kCircle, {0.1, 0}},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.name);
    RunParams p;
    loadBuiltinTable(p);
    p.param(kNX) = 12;
    p.param(kNY) = 10;
    p.param(kNZ) = 11;
    p.param(kNQ) = c.NQ;
    p.param(kMISPAR) = c.MISPAR;
    p.param(kTEMPK) = 1500.0f;
    RunState ra, rb;
    runStartDerive(p, ra);
    runStartDerive(p, rb);
    auto A = std::make_unique<Lattice>(), B = std::make_unique<Lattice>();
    Lecuyer ga, gb;
    runStartInitialise(p, ra, seedPairFor(5, 0), ga, *A);
    runStartInitialise(p, rb, seedPairFor(5, 0), gb, *B);
    const ParticleSites sites = placeParticles(c.particles, 8, p.NX, p.NY, p.NZ, Boundary::kClamped);
    auto isParticle = [&](int32_t i, int32_t j, int32_t k) {
      return sites.at((i - 1) + int64_t{p.NX} * ((j - 1) + int64_t{p.NY} * (k - 1)));
    };
    for (int32_t k = 1; k <= p.NZ; ++k)
      for (int32_t j = 1; j <= p.NY; ++j)
        for (int32_t i = 1; i <= p.NX; ++i)
          if (isParticle(i, j, k)) (*A)(i, j, k) = (*B)(i, j, k) = 0;
    CrystalSettings cs;
    cs.model = c.model;
    cs.seed = 9;
    const auto w = makeCrystalWeights(cs, p.NQ, rb.MISPAR);
    auto t = std::make_unique<StepTables>();
    t->rules.crystals = w;
    t->rules.particles = true;
    prepareStep(p, rb, *t);
    loadStep(*B, *t);
    const float MISPAR = rb.MISPAR, DTHETA = rb.DTHETA;
    const testing::ReferenceWeight weight = [&](int32_t a, int32_t b) {
      if (a == 0 || b == 0 || MISPAR < kMisparOff) return 1.0f;
      return w ? (*w)(a, b) : pairWeight(a, b, MISPAR, DTHETA);
    };
    // The weights an energy measured beside the run would take are the rule's.
    const RunPairWeight measured = runPairWeight(t->rules);
    for (int32_t a = 0; a <= std::min<int32_t>(p.NQ, 60); ++a)
      for (int32_t b = 0; b <= std::min<int32_t>(p.NQ, 60); ++b)
        ASSERT_EQ(measured(a, b), a == b ? 0.0f : weight(a, b)) << a << " " << b;
    for (uint32_t step = 1; step <= 4; ++step) {
      ga.seed(seedPairFor(5, step));
      gb.seed(seedPairFor(5, step));
      ra.NSUCC += testing::referenceStep(p, ra, ga, *A, weight, true);
      monteCarloStepOnCopy(rb, gb, *t);
      storeStep(*t, *B);
      ASSERT_EQ(A->v, B->v) << "step " << step;
      ASSERT_EQ(ra.NSUCC, rb.NSUCC) << "step " << step;
      ASSERT_EQ(ga.state(), gb.state()) << "step " << step;
    }
    for (int32_t k = 1; k <= p.NZ; ++k)
      for (int32_t j = 1; j <= p.NY; ++j)
        for (int32_t i = 1; i <= p.NX; ++i) {
          ASSERT_EQ((*B)(i, j, k) == 0, isParticle(i, j, k)) << i << " " << j << " " << k;
        }
    EXPECT_GT(rb.NSUCC, 0);
  }
}

}  // namespace
}  // namespace mc
