// The boundary energy: the full count against a pair-by-pair reading of its definition,
// its text, and the exact engine's step-by-step energy against the full count after
// every step, on every path of the bookkeeping (block counts, fractional band, each
// neighbour weighed; interior and face sites; clamped and periodic); the weights of
// crystal orientations and particles.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/bondchange.h"
#include "engine/boundaryenergy.h"
#include "engine/crystalweights.h"
#include "engine/mcstep.h"
#include "engine/pairweight.h"
#include "engine/runstart.h"

namespace mc {
namespace {

// A box of 32-bit cells filled from a formula, read through a view.
struct Box {
  int32_t NX, NY, NZ;
  std::vector<uint32_t> cells;
  Box(int32_t nx, int32_t ny, int32_t nz) : NX(nx), NY(ny), NZ(nz), cells(static_cast<std::size_t>(nx * ny * nz)) {}
  uint32_t& at(int32_t i, int32_t j, int32_t k) {
    return cells[static_cast<std::size_t>((i - 1) + NX * ((j - 1) + NY * (k - 1)))];
  }
  BoxView view() const { return {cells.data(), CellWidth::k32, -(1 + NX + NX * NY), 1, NX, NX * NY, NX, NY, NZ}; }
};

// Whether two coordinates along an axis of n sites are the same or next to each other.
bool near(int32_t a, int32_t b, int32_t n, Boundary bd) {
  const int32_t d = std::abs(a - b);
  return bd == Boundary::kPeriodic ? std::min(d, n - d) <= 1 : d <= 1;
}

// Every unordered pair of distinct sites that are 26-neighbours, weighed once.
int64_t pairByPair(Box& b, Boundary bd, float MISPAR, float DTHETA) {
  int64_t e = 0;
  const int32_t n = b.NX * b.NY * b.NZ;
  for (int32_t s = 0; s < n; ++s)
    for (int32_t t = s + 1; t < n; ++t) {
      const int32_t si = s % b.NX, sj = s / b.NX % b.NY, sk = s / (b.NX * b.NY);
      const int32_t ti = t % b.NX, tj = t / b.NX % b.NY, tk = t / (b.NX * b.NY);
      if (near(si, ti, b.NX, bd) && near(sj, tj, b.NY, bd) && near(sk, tk, b.NZ, bd))
        e += bondUnits(static_cast<int32_t>(b.cells[static_cast<std::size_t>(s)]),
                       static_cast<int32_t>(b.cells[static_cast<std::size_t>(t)]), {MISPAR, DTHETA});
    }
  return e;
}

TEST(BoundaryEnergy, OneOddSiteHasABondToEachNeighbour) {
  // A corner of a clamped box has 7 neighbours, a site of a periodic 3^3 box 26, and
  // a site in the middle of a face of a clamped 3^3 box 17.
  struct Case {
    Boundary bd;
    int32_t side, i, j, k;
    int64_t bonds;
  };
  for (const Case& c : {Case{Boundary::kClamped, 2, 1, 1, 1, 7}, Case{Boundary::kPeriodic, 3, 1, 1, 1, 26},
                        Case{Boundary::kClamped, 3, 2, 2, 1, 17}, Case{Boundary::kClamped, 3, 2, 2, 2, 26}}) {
    Box b(c.side, c.side, c.side);
    for (uint32_t& q : b.cells) q = 5;
    b.at(c.i, c.j, c.k) = 9;
    const BondWeights w = makeBondWeights(48, {0.0f, 7.5f});
    EXPECT_EQ(boundaryEnergy(b.view(), c.bd, w), c.bonds * kEnergyUnit) << c.side << " " << c.i << c.j << c.k;
  }
}

TEST(BoundaryEnergy, CountsEveryNeighbourPairOnceWithItsWeight) {
  struct Case {
    int32_t NX, NY, NZ;
    Boundary bd;
    int32_t NQ;
    float MISPAR;
  };
  ThreadTeam team(3);
  for (const Case& c : {Case{4, 3, 5, Boundary::kClamped, 48, 0.0f}, Case{4, 3, 5, Boundary::kPeriodic, 48, 0.0f},
                        Case{5, 4, 3, Boundary::kClamped, 48, 15.0f}, Case{3, 5, 4, Boundary::kPeriodic, 48, 15.0f},
                        Case{6, 3, 4, Boundary::kPeriodic, 1000, 15.0f}, Case{1, 4, 6, Boundary::kClamped, 7, 100.0f},
                        Case{5, 5, 5, Boundary::kPeriodic, 70000, 15.0f}}) {
    SCOPED_TRACE(std::to_string(c.NX) + "x" + std::to_string(c.NY) + "x" + std::to_string(c.NZ) + " " +
                 boundaryName(c.bd) + " NQ " + std::to_string(c.NQ) + " MISPAR " + std::to_string(c.MISPAR));
    Box b(c.NX, c.NY, c.NZ);
    uint32_t x = 12345;
    for (uint32_t& q : b.cells) {
      x = x * 1103515245u + 12345u;
      // Neighbouring orientations often, so that fractional weights occur.
      q = 1 + ((x >> 16) % 5 + (x >> 28) % 2 * static_cast<uint32_t>(c.NQ / 2)) % static_cast<uint32_t>(c.NQ);
    }
    const float DTHETA = 360.0f / static_cast<float>(c.NQ);
    const BondWeights w = makeBondWeights(c.NQ, {c.MISPAR, DTHETA});
    const int64_t expected = pairByPair(b, c.bd, c.MISPAR, DTHETA);
    EXPECT_GT(expected, 0);
    EXPECT_EQ(boundaryEnergy(b.view(), c.bd, w), expected);
    EXPECT_EQ(boundaryEnergy(b.view(), c.bd, w, &team), expected);
  }
}

TEST(BoundaryEnergy, WeightsAreTheReadShockleyWeightRoundedOnce) {
  for (int32_t d : {1, 2, 5, 40, 41, 42, 500, 999}) {
    const float w = pairWeight(1, 1 + d, 15.0f, 0.36f);
    EXPECT_EQ(bondUnits(1, 1 + d, {15.0f, 0.36f}), std::llround(static_cast<double>(w) * 16777216.0)) << d;
    EXPECT_EQ(makeBondWeights(1000, {15.0f, 0.36f})(7 + d, 7), bondUnits(1, 1 + d, {15.0f, 0.36f})) << d;
  }
  EXPECT_EQ(makeBondWeights(1000, {0.0f, 0.36f})(3, 4), kEnergyUnit);
  EXPECT_EQ(makeBondWeights(1000, {15.0f, 0.36f})(4, 4), 0);
}

// A bond weighs what the run's site rule weighs it: the crystal weight of the pair
// (exactly, a multiple of 2^-15), a particle's bond with a grain 1 and two particles'
// 0, whatever the orientation numbers' distance would give on the circle.
TEST(BoundaryEnergy, WeightsAreThoseOfTheRunsModel) {
  CrystalSettings cubic;
  cubic.model = OrientationModel::kCubic;
  cubic.seed = 3;
  const auto crystals = makeCrystalWeights(cubic, 48, 15.0f);
  const struct {
    const char* name;
    RunPairWeight pair;
  } cases[] = {
      {"cubic", {15.0f, 7.5f, crystals.get(), false}},
      {"cubic with particles", {15.0f, 7.5f, crystals.get(), true}},
      {"circle with particles", {15.0f, 7.5f, nullptr, true}},
      {"plain circle with particles", {0.0f, 7.5f, nullptr, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const BondWeights w = makeBondWeights(48, c.pair);
    // No table by distance or by the rule's counts: every bond is taken as it is.
    EXPECT_FALSE(w.weighted && (w.band || w.oneFrac));
    for (int32_t a = 0; a <= 48; ++a)
      for (int32_t b = 0; b <= 48; ++b) {
        if ((a == 0 || b == 0) && !c.pair.particles) continue;  // no site holds 0
        const double expected = a == b                                     ? 0.0
                                : (a == 0 || b == 0) && c.pair.particles  ? 1.0
                                : c.pair.crystals                          ? (*crystals)(a, b)
                                                                           : pairWeight(a, b, c.pair.MISPAR, 7.5f);
        ASSERT_EQ(w(a, b), std::llround(expected * 16777216.0)) << a << " " << b;
      }
  }
  // The crystal weights differ from the circle's: a run that weighed its bonds by
  // the orientation numbers' distance would be told apart.
  const BondWeights circle = makeBondWeights(48, {15.0f, 7.5f});
  const BondWeights crystal = makeBondWeights(48, {15.0f, 7.5f, crystals.get()});
  int differ = 0;
  for (int32_t a = 1; a <= 48; ++a) differ += circle(a, a % 48 + 1) != crystal(a, a % 48 + 1);
  EXPECT_GT(differ, 0);
}

TEST(BoundaryEnergy, TextIsTheExactValueInJ) {
  const struct {
    int64_t units;
    const char* text;
  } cases[] = {{0, "0"},
               {7 * kEnergyUnit, "7"},
               {kEnergyUnit / 2 + 3 * kEnergyUnit, "3.5"},
               {-kEnergyUnit / 4, "-0.25"},
               {1, "0.000000059604644775390625"},
               {int64_t{5000000000} * kEnergyUnit + kEnergyUnit / 8, "5000000000.125"}};
  for (const auto& c : cases) EXPECT_EQ(energyText(c.units), c.text) << c.units;
}

struct RunCase {
  const char* name;
  float NX, NY, NZ, NQ, NNEIGH, MISPAR, TEMPK;
  Boundary bd;
  bool eachNeighbour = false;  // the bookkeeping weighs each neighbour (no band)
};

// After every step, the exact engine's energy equals the full count of its lattice.
TEST(BoundaryEnergy, ExactStepKeepsTheFullCount) {
  const RunCase cases[] = {
      {"Potts", 7, 5, 9, 48, 26, 0, 923, Boundary::kClamped},
      {"PottsHot", 6, 6, 6, 48, 26, 0, 50000, Boundary::kClamped},
      {"PottsSix", 6, 7, 5, 48, 6, 0, 923, Boundary::kClamped},
      {"PottsPeriodic", 6, 5, 7, 48, 26, 0, 3000, Boundary::kPeriodic},
      {"PeriodicThin", 2, 5, 4, 48, 26, 0, 3000, Boundary::kPeriodic},
      {"PeriodicLine", 1, 1, 6, 5, 26, 15, 3000, Boundary::kPeriodic},
      {"Weighted", 7, 5, 9, 48, 26, 15, 3000, Boundary::kClamped},
      {"WeightedSix", 9, 4, 5, 48, 6, 15, 3000, Boundary::kClamped},
      {"WeightedPeriodic", 6, 6, 5, 48, 26, 22.5f, 3000, Boundary::kPeriodic},
      {"WeightedEach", 7, 6, 5, 48, 26, 15, 3000, Boundary::kClamped, true},
      {"AllPairsWeighted", 8, 7, 6, 3, 26, 200, 3000, Boundary::kClamped},
      {"Wide", 7, 6, 9, 1000, 26, 15, 3000, Boundary::kClamped},
      {"WidePeriodic", 5, 6, 7, 300, 26, 15, 3000, Boundary::kPeriodic},
      {"WideSix", 7, 6, 9, 1000, 6, 15, 3000, Boundary::kClamped},
      {"WideBytes", 7, 6, 9, 250, 26, 15, 3000, Boundary::kClamped},
      {"WideBytesPeriodic", 6, 5, 7, 250, 26, 15, 3000, Boundary::kPeriodic},
      {"WideEach", 6, 7, 5, 300, 26, 2, 3000, Boundary::kClamped, true},
      {"Cells32", 5, 6, 7, 70000, 26, 15, 3000, Boundary::kClamped},
      {"Cells32Periodic", 5, 6, 7, 70000, 26, 180, 3000, Boundary::kPeriodic},
      {"SingleSite", 1, 1, 1, 48, 26, 15, 3000, Boundary::kClamped},
      {"Slab", 9, 1, 7, 48, 26, 15, 3000, Boundary::kClamped},
  };
  for (const RunCase& c : cases)
    for (bool portable : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (portable ? " plain code" : " vector code"));
      RunParams p;
      RunState run;
      loadBuiltinTable(p);
      p.param(kNX) = c.NX;
      p.param(kNY) = c.NY;
      p.param(kNZ) = c.NZ;
      p.param(kNQ) = c.NQ;
      p.param(kNNEIGH) = c.NNEIGH;
      p.param(kMISPAR) = c.MISPAR;
      p.param(kTEMPK) = c.TEMPK;
      runStartDerive(p, run);
      auto IQ = std::make_unique<Lattice>();
      Lecuyer rng;
      runStartInitialise(p, run, seedPairFor(5, 0), rng, *IQ);
      auto t = std::make_unique<StepTables>();
      prepareStep(p, run, *t, c.bd);
      if (c.eachNeighbour) t->bondWeights.band = false;
      t->portable = portable;
      loadStep(*IQ, *t);
      recountEnergy(*t);
      const BondWeights w = makeBondWeights(p.NQ, {run.MISPAR, run.DTHETA});
      const int64_t start = t->energy;
      for (uint32_t step = 1; step <= 5; ++step) {
        rng.seed(seedPairFor(5, step));
        const int64_t before = run.NSUCC;
        monteCarloStepOnCopy(run, rng, *t);
        ASSERT_EQ(t->energy, boundaryEnergy(boxOf(t->lattice), c.bd, w)) << "step " << step;
        EXPECT_GT(run.NSUCC, before);
      }
      if (p.NX * p.NY * p.NZ > 1) {
        EXPECT_NE(t->energy, start);
      }
    }
}

// The summed rule with the bonds' units beside its weights, at every site of a periodic
// box whose orientations lie close together and far apart, for candidates at both ends
// of the orientations and next to the site's: its decision is the plain summed rule's
// (for a change below one bond, a window that holds the plain threshold and settles to
// it), and the units it hands on are the change of the site's 26 bonds.
// The run of the rule tests: 26 neighbours, NQ orientations, the weights of MISPAR.
RunState ruleTestRun(int32_t NQ, float MISPAR) {
  RunState run;
  run.NNEIGH = 26;
  run.MISPAR = MISPAR;
  run.DTHETA = 360.0f / static_cast<float>(NQ);
  run.BETAJ = 0.242f;
  return run;
}

// f(i, j, k, site) at every site of the box.
template <class Cell, class F>
void eachSite(const PaddedLattice<Cell>& L, F f) {
  for (int32_t k = 1; k <= L.NZ; ++k)
    for (int32_t j = 1; j <= L.NY; ++j)
      for (int32_t i = 1; i <= L.NX; ++i) f(i, j, k, L.cells.data() + L.index(i, j, k));
}

// A rule's decision `a` against the plain sums' `b` for the change of `site` to qc: the
// same direction, and the same threshold or a window that holds it and settles to it.
// True for a window.
template <class Rule, class Cell>
bool decidesAsThePlainSums(const Rule& rule, const Decision& a, const Decision& b, const Cell* site, Cell qc) {
  EXPECT_EQ(a.uphill, b.uphill);
  if (a.window == kNoWindow) {
    EXPECT_EQ(a.threshold, b.threshold);
    return false;
  }
  EXPECT_LE(a.threshold, b.threshold);
  EXPECT_GE(a.window, b.threshold);
  EXPECT_EQ(rule.settle(site, *site, qc, a.units).threshold, b.threshold);
  return true;
}

template <class Cell>
void summedRuleHandsOnTheBonds(int32_t NQ, float MISPAR) {
  RunState run = ruleTestRun(NQ, MISPAR);
  auto t = std::make_unique<SiteRuleTables>();
  BondWeights w;
  prepareSiteRule(NQ, run, *t, w);
  ASSERT_EQ(w.byDistance, makeBondWeights(NQ, {MISPAR, run.DTHETA}).byDistance);
  PaddedLattice<Cell> L;
  L.allocate(6, 5, 4, Boundary::kPeriodic);
  uint32_t x = 7;
  const auto next = [&] { return x = x * 1103515245u + 12345u, x >> 8; };
  for (int32_t k = 1; k <= L.NZ; ++k)
    for (int32_t j = 1; j <= L.NY; ++j)
      for (int32_t i = 1; i <= L.NX; ++i) {
        // Half the sites near orientation 1 (across the wrap to NQ), half anywhere.
        const int32_t q = next() % 2 ? static_cast<int32_t>(next() % 7) - 3 : static_cast<int32_t>(next() % NQ);
        L.cells[static_cast<std::size_t>(L.index(i, j, k))] = static_cast<Cell>((q + NQ) % NQ + 1);
      }
  L.refreshGhosts();
  const SiteGeometry g = siteGeometry(1, static_cast<int32_t>(L.px), static_cast<int32_t>(L.px * L.py), 26);
  const ComputedThresholds below{&t->run};
  using Weights = std::conditional_t<sizeof(Cell) == 1, ByteWeights, WideWeights>;
  const SummedEnergiesRule<Cell, Weights, ComputedThresholds> plain{
      {g}, Weights{sizeof(Cell) == 1 ? t->Wsigned.data() : t->Wwide.data()}, {t->byChange.data() + 26, 26, below}};
  int64_t uphill = 0, downhill = 0, windows = 0;
  selectSiteRule<Cell, true>(*t, g, below, [&](const auto& rule) {
    if constexpr (!kSumsUnits<std::decay_t<decltype(rule)>> || !kWindowed<std::decay_t<decltype(rule)>>) {
      ADD_FAILURE() << "NQ " << NQ << ", MISPAR " << MISPAR << ": not the rule that sums the units";
    } else {
      eachSite(L, [&](int32_t i, int32_t j, int32_t k, const Cell* site) {
        const int32_t q0 = *site;
        for (int32_t qc : {1, 2, NQ - 1, NQ, q0 % NQ + 1, q0 == 1 ? NQ : q0 - 1, (q0 + 4) % NQ + 1,
                           static_cast<int32_t>(next() % NQ) + 1}) {
          if (qc == q0) continue;
          const Decision a = rule.decide(site, *site, static_cast<Cell>(qc));
          SCOPED_TRACE(testing::Message() << "NQ " << NQ << " site " << i << " " << j << " " << k << ": " << q0
                                          << " to " << qc);
          windows += decidesAsThePlainSums(rule, a, plain.decide(site, *site, static_cast<Cell>(qc)), site,
                                           static_cast<Cell>(qc));
          EXPECT_EQ(a.units, bondChangeAt(L, i, j, k, *site, static_cast<Cell>(qc), w));
          (a.uphill ? uphill : downhill) += 1;
        }
      });
    }
  });
  // Both outcomes were met, and changes below one bond.
  EXPECT_GT(uphill, 0);
  EXPECT_GT(downhill, 0);
  EXPECT_GT(windows, 0);
}

// The crystal table's rule, which sums the codes as integers, at every site of a
// periodic box of a fibre texture (many pairs below the cut-off, changes below one bond
// and near whole numbers of bonds) for every other orientation as candidate: its
// decision is the summed rule's on the same table's weights in 32-bit reals, and the
// units it hands on are the change of the site's 26 bonds.
template <class Cell>
void crystalRuleHandsOnTheBonds(OrientationModel model, double spread) {
  constexpr int32_t NQ = 60;
  CrystalSettings c;
  c.model = model;
  c.texture = {TextureKind::kFibre, {1, 1, 1}, spread};
  c.seed = 17;
  RunState run = ruleTestRun(NQ, 15.0f);
  auto t = std::make_unique<SiteRuleTables>();
  t->crystals = makeCrystalWeights(c, NQ, run.MISPAR);
  ASSERT_TRUE(t->crystals && t->crystals->table());
  BondWeights w;
  prepareSiteRule(NQ, run, *t, w);
  PaddedLattice<Cell> L;
  L.allocate(5, 4, 6, Boundary::kPeriodic);
  uint32_t x = 3;
  const auto next = [&] { return x = x * 1103515245u + 12345u, x >> 8; };
  // Few orientations a block, so that like neighbours and equal weights meet.
  for (int32_t k = 1; k <= L.NZ; ++k)
    for (int32_t j = 1; j <= L.NY; ++j)
      for (int32_t i = 1; i <= L.NX; ++i)
        L.cells[static_cast<std::size_t>(L.index(i, j, k))] = static_cast<Cell>(1 + next() % 9 * (next() % 2 ? 1 : 6));
  L.refreshGhosts();
  const SiteGeometry g = siteGeometry(1, static_cast<int32_t>(L.px), static_cast<int32_t>(L.px * L.py), 26);
  const ComputedThresholds below{&t->run};
  const SummedEnergiesRule<Cell, CrystalTableWeights, ComputedThresholds> plain{
      {g}, {t->crystals->table(), t->crystals->stride()}, {t->byChange.data() + 26, 26, below}};
  int64_t belowOne = 0, uphill = 0, downhill = 0;
  selectSiteRule<Cell, true>(*t, g, below, [&](const auto& rule) {
    if constexpr (!kSumsUnits<std::decay_t<decltype(rule)>>) {
      ADD_FAILURE() << "not the rule that sums the units";
    } else {
      eachSite(L, [&](int32_t i, int32_t j, int32_t k, const Cell* site) {
        for (int32_t qc = 1; qc <= NQ; ++qc) {
          if (qc == *site) continue;
          const Decision a = rule.decide(site, *site, static_cast<Cell>(qc));
          const Decision b = plain.decide(site, *site, static_cast<Cell>(qc));
          SCOPED_TRACE(testing::Message() << "site " << i << " " << j << " " << k << ": " << int32_t{*site}
                                          << " to " << qc);
          EXPECT_EQ(a.uphill, b.uphill);
          EXPECT_EQ(a.threshold, b.threshold);
          EXPECT_EQ(a.units, bondChangeAt(L, i, j, k, *site, static_cast<Cell>(qc), w));
          belowOne += a.uphill && a.threshold > t->run.PTAB[1];
          (a.uphill ? uphill : downhill) += 1;
        }
      });
    }
  });
  EXPECT_GT(belowOne, 0);
  EXPECT_GT(uphill, 0);
  EXPECT_GT(downhill, 0);
}

TEST(BoundaryEnergy, CrystalRuleHandsOnTheChangeOfTheBonds) {
  crystalRuleHandsOnTheBonds<uint8_t>(OrientationModel::kCubic, 8.0);
  crystalRuleHandsOnTheBonds<uint16_t>(OrientationModel::kCubic, 20.0);
  crystalRuleHandsOnTheBonds<uint16_t>(OrientationModel::kHexagonal, 8.0);
}

// The band rule (weights below one at folded distances 1..T) at every site of a periodic
// box of orientations close together, for every other orientation as candidate: the
// plain summed rule's decision, a window holding the plain threshold and settling to it.
template <class Cell>
void bandRuleDecidesAsTheSums(int32_t NQ, float MISPAR, int32_t T) {
  RunState run = ruleTestRun(NQ, MISPAR);
  auto t = std::make_unique<SiteRuleTables>();
  BondWeights w;
  prepareSiteRule(NQ, run, *t, w);
  ASSERT_TRUE(t->bandFrac);
  ASSERT_EQ(t->fracLimit, T);
  PaddedLattice<Cell> L;
  L.allocate(5, 4, 6, Boundary::kPeriodic);
  uint32_t x = 11;
  const auto next = [&] { return x = x * 1103515245u + 12345u, x >> 8; };
  for (int32_t k = 1; k <= L.NZ; ++k)
    for (int32_t j = 1; j <= L.NY; ++j)
      for (int32_t i = 1; i <= L.NX; ++i)
        L.cells[static_cast<std::size_t>(L.index(i, j, k))] = static_cast<Cell>(1 + next() % 6);
  L.refreshGhosts();
  const SiteGeometry g = siteGeometry(1, static_cast<int32_t>(L.px), static_cast<int32_t>(L.px * L.py), 26);
  const ComputedThresholds below{&t->run};
  using Weights = std::conditional_t<sizeof(Cell) == 1, ByteWeights, WideWeights>;
  const SummedEnergiesRule<Cell, Weights, ComputedThresholds> plain{
      {g}, Weights{sizeof(Cell) == 1 ? t->Wsigned.data() : t->Wwide.data()}, {t->byChange.data() + 26, 26, below}};
  int64_t windows = 0, exact = 0;
  selectSiteRule<Cell, true>(*t, g, below, [&](const auto& rule) {
    if constexpr (!kWindowed<std::decay_t<decltype(rule)>> || kSumsUnits<std::decay_t<decltype(rule)>>) {
      ADD_FAILURE() << "NQ " << NQ << ": not the band rule";
    } else {
      eachSite(L, [&](int32_t i, int32_t j, int32_t k, const Cell* site) {
        for (int32_t qc = 1; qc <= NQ; ++qc) {
          if (qc == *site) continue;
          SCOPED_TRACE(testing::Message() << "NQ " << NQ << " site " << i << " " << j << " " << k << ": "
                                          << int32_t{*site} << " to " << qc);
          const bool window = decidesAsThePlainSums(rule, rule.decide(site, *site, static_cast<Cell>(qc)),
                                                    plain.decide(site, *site, static_cast<Cell>(qc)), site,
                                                    static_cast<Cell>(qc));
          (window ? windows : exact) += 1;
        }
      });
    }
  });
  EXPECT_GT(windows, 0);
  EXPECT_GT(exact, 0);
}

TEST(BandRule, DecidesAsThePlainSums) {
  bandRuleDecidesAsTheSums<uint8_t>(48, 15.0f, 1);   // one fractional weight
  bandRuleDecidesAsTheSums<uint8_t>(24, 60.0f, 3);   // a band of three
  bandRuleDecidesAsTheSums<uint16_t>(300, 8.0f, 6);  // 16-bit cells
}

TEST(BoundaryEnergy, SummedRuleHandsOnTheChangeOfTheBonds) {
  summedRuleHandsOnTheBonds<uint16_t>(1000, 15.0f);  // a band of 41
  summedRuleHandsOnTheBonds<uint16_t>(300, 180.0f);  // every pair below one bond
  summedRuleHandsOnTheBonds<uint8_t>(250, 15.0f);    // a band of 10
  summedRuleHandsOnTheBonds<uint8_t>(255, 60.0f);
}

}  // namespace
}  // namespace mc
