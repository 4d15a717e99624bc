// The building blocks of an attempt: neighbour list, pair weight, site energy and the
// acceptance thresholds.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <tuple>

#include "model/runparams.h"
#include "engine/neighbours.h"
#include "engine/pairweight.h"
#include "engine/runstart.h"
#include "engine/siteenergy.h"
#include "engine/thresholds.h"

namespace mc {
namespace {

using List = std::array<int32_t, 27>;

// Entries are counted from 1, and slot 0 of a List is not looked at in these tests. The order runs
// through di, then dj, then dk, each from -1 to +1, and leaves out (0, 0, 0). So entries 1..9 have
// di = -1, entry 13 is (0, 0, -1), entry 14 is (0, 0, +1) and entry 26 is (+1, +1, +1).
TEST(NeighbourList, CornerEntriesClampOntoFaces) {
  List I, J, K;
  neighbourList(1, 1, 1, 10, 10, 10, Boundary::kClamped, I, J, K);
  for (int n = 1; n <= 9; ++n) EXPECT_EQ(I[n], 1) << n;  // di = -1 clamps to the plane i = 1
  EXPECT_EQ(std::tie(I[13], J[13], K[13]), std::make_tuple(1, 1, 1));  // (0, 0, -1): itself
  EXPECT_EQ(std::tie(I[26], J[26], K[26]), std::make_tuple(2, 2, 2));
  // Only the coordinates that leave the box are clamped: entry 26 would be (11, 6, 11) and becomes
  // (10, 6, 10), while entry 1 stays inside at (9, 4, 9).
  neighbourList(10, 5, 10, 10, 10, 10, Boundary::kClamped, I, J, K);  // on two faces
  EXPECT_EQ(std::tie(I[26], J[26], K[26]), std::make_tuple(10, 6, 10));
  EXPECT_EQ(std::tie(I[1], J[1], K[1]), std::make_tuple(9, 4, 9));
}

TEST(NeighbourList, PeriodicEntriesEnterAtTheOppositeFace) {
  List I, J, K;
  // NY differs from the other two extents, so an axis wrapped by the wrong extent shows up: j = 0
  // must become 8, not 10.
  neighbourList(1, 1, 10, 10, 8, 10, Boundary::kPeriodic, I, J, K);
  EXPECT_EQ(std::tie(I[1], J[1], K[1]), std::make_tuple(10, 8, 9));   // (-1, -1, -1)
  EXPECT_EQ(std::tie(I[14], J[14], K[14]), std::make_tuple(1, 1, 1));  // (0, 0, +1) wraps
  EXPECT_EQ(std::tie(I[26], J[26], K[26]), std::make_tuple(2, 2, 1));
}

TEST(NeighbourList, InteriorSiteHas26DistinctNeighboursInTableOrder) {
  List I, J, K;
  neighbourList(5, 6, 7, 20, 30, 40, Boundary::kClamped, I, J, K);
  std::set<std::tuple<int, int, int>> seen;
  // The set drops duplicates, so a size of 26 proves that no two entries name the same site.
  for (int n = 1; n <= 26; ++n) seen.insert({I[n], J[n], K[n]});
  EXPECT_EQ(seen.size(), 26u);
  EXPECT_EQ(seen.count({5, 6, 7}), 0u);
  // Entries 1..6 lie in the plane i - 1; entry 14 is (0, 0, +1).
  for (int n = 1; n <= 6; ++n) EXPECT_EQ(I[n], 4);
  EXPECT_EQ(std::tie(I[14], J[14], K[14]), std::make_tuple(5, 6, 8));
}

TEST(NeighbourList, SingleSiteBoxGivesTheSiteItself) {
  List I, J, K;
  neighbourList(1, 1, 1, 1, 1, 1, Boundary::kClamped, I, J, K);
  for (int n = 1; n <= 26; ++n) EXPECT_EQ(std::tie(I[n], J[n], K[n]), std::make_tuple(1, 1, 1));
}

// The angle between two orientations is their difference times dtheta, folded to at most 180
// degrees. Below the cutoff mispar the weight is x (1 - ln x) with x = angle / mispar; from the
// cutoff on it is 1. For 1 and 48: 47 * 7.5 = 352.5 folds to 7.5, x = 0.5 and the weight is about
// 0.847. Equal orientations weigh 0, and with a cutoff of 0 an unlike pair weighs 1.
TEST(PairWeight, ReadShockleyAndFolding) {
  const float dtheta = 360.0f / 48.0f;
  EXPECT_EQ(dtheta, 7.5f);
  const float half = 0.5f * (1.0f - std::log(0.5f));  // about 0.847
  struct Case {
    int a, b;
    float mispar, w;
  };
  const Case cases[] = {
      {1, 48, 15.0f, half},  // 352.5 degrees folds to 7.5
      {1, 2, 15.0f, half},   {1, 3, 15.0f, 1.0f},  // 15 is not below 15
      {1, 25, 15.0f, 1.0f},  // exactly 180
      {1, 48, 0.0f, 1.0f},   {7, 7, 15.0f, 0.0f},  {3, 4, 0.00005f, 1.0f},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(pairWeight(c.a, c.b, c.mispar, dtheta), c.w) << c.a << " " << c.b;
  EXPECT_NEAR(half, 0.847f, 0.001f);
}

TEST(SiteEnergy, SumsUnlikeEntriesInListOrder) {
  Lattice IQ;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j)
      for (int k = 1; k <= 3; ++k) IQ(i, j, k) = 10;
  IQ(1, 2, 2) = 11;  // 7.5 degrees from 10
  IQ(3, 2, 2) = 13;  // 22.5 degrees
  List I, J, K;
  neighbourList(2, 2, 2, 3, 3, 3, Boundary::kClamped, I, J, K);
  const float dtheta = 7.5f;
  // The 11 adds 0.8466, and the 13, beyond the 15 degree cutoff, adds 1. The other 24 neighbours
  // are equal to 10 and add nothing.
  EXPECT_NEAR(siteEnergy(IQ, 10, 26, 15.0f, dtheta, I, J, K), 1.8466f, 1e-3f);
  EXPECT_EQ(siteEnergy(IQ, 10, 26, 0.0f, dtheta, I, J, K), 2.0f);
  EXPECT_EQ(siteEnergy(IQ, 11, 26, 0.0f, dtheta, I, J, K), 25.0f);  // all but one differ
  // The 11 sits at offset (-1, 0, 0), which is entry 5, so a list cut at 4 just misses it.
  EXPECT_EQ(siteEnergy(IQ, 10, 4, 0.0f, dtheta, I, J, K), 0.0f);    // entries 1..4 only
  // On a face the site itself appears in the list and counts with its own orientation.
  neighbourList(1, 1, 1, 3, 3, 3, Boundary::kClamped, I, J, K);
  // The energy is still asked for orientation 10, so the site's own 5 counts as unlike wherever an
  // offset clamps back onto it: 7 + 2 = 9, and the other 17 entries hold 10.
  IQ(1, 1, 1) = 5;
  // Seven entries are the site itself (5) and two clamp onto (1, 2, 2) (11).
  EXPECT_EQ(siteEnergy(IQ, 10, 26, 0.0f, dtheta, I, J, K), 9.0f);
}

// Gives the run state of the built-in table after both start-up stages, derive first and then
// initialise. PTAB is not filled here: a test has to call fillThresholds before it reads the table
// or asks for an uphill threshold. The lattice is only scratch space and is freed on return.
RunState builtinRun() {
  RunParams p;
  loadBuiltinTable(p);
  p.param(kNX) = p.param(kNY) = p.param(kNZ) = 2.0f;  // the box does not enter the table
  RunState run;
  runStartDerive(p, run);
  auto IQ = std::make_unique<Lattice>();
  Lecuyer rng;
  runStartInitialise(p, run, {1, 1}, rng, *IQ);
  return run;
}

TEST(Thresholds, BuiltinDefaults) {
  RunState run = builtinRun();
  EXPECT_NEAR(run.EBOND, 3.08e-21f, 0.01e-21f);
  EXPECT_NEAR(run.BETAJ, 0.242f, 0.001f);
  fillThresholds(run);
  // These are exp(-n BETAJ) for n = 1..3, for example exp(-0.242) = 0.785.
  const double probs[] = {0.785, 0.617, 0.484};
  for (int n = 1; n <= 3; ++n) {
    EXPECT_NEAR(run.PTAB[n] / 2147483647.0, probs[n - 1], 0.001) << n;
    // An exact comparison, so the table must be computed in float and truncated just as here;
    // double arithmetic could give other last digits.
    EXPECT_EQ(run.PTAB[n],
              static_cast<int32_t>(2147483647.0f * std::exp(static_cast<float>(-n) * run.BETAJ)));
  }
  // Even 26 bonds uphill keep a usable threshold: exp(-26 * 0.242) is about 0.00185, or some four
  // million on the integer scale.
  EXPECT_GT(run.PTAB[26], 0);
  EXPECT_LT(run.PTAB[26], run.PTAB[25]);
}

TEST(Thresholds, WholeBondsTruncateAndFractionsUseTheFormula) {
  RunState run = builtinRun();
  fillThresholds(run);
  // 3.6 is cut to 3 whole bonds, not rounded to 4.
  EXPECT_EQ(uphillThreshold(3.6f, run), run.PTAB[3]);
  EXPECT_EQ(uphillThreshold(3.0f, run), run.PTAB[3]);
  EXPECT_EQ(uphillThreshold(1.0f, run), run.PTAB[1]);
  // Below one bond, truncation would give 0 bonds, so the exponential is evaluated for the
  // fraction itself.
  EXPECT_EQ(uphillThreshold(0.5f, run),
            static_cast<int32_t>(2147483647.0f * std::exp(-0.5f * run.BETAJ)));
  EXPECT_GT(uphillThreshold(0.5f, run), run.PTAB[1]);
  // A NaN energy gets threshold 0, which lies below the smallest acceptance number, 1.
  EXPECT_EQ(uphillThreshold(std::nanf(""), run), 0);
  // The acceptance number covers 1..2147483647 without passing the 32-bit range.
  EXPECT_EQ(acceptanceNumber(Lecuyer::kMaxUniform), 2147483392);
  // 1e-10 times 2147483647 is about 0.2 and would truncate to 0; the result must still be at least
  // 1.
  EXPECT_GE(acceptanceNumber(1e-10f), 1);
}

TEST(Thresholds, ConversionClampsForAFreezingRun) {
  RunState run;
  run.NNEIGH = 26;
  run.BETAJ = -5.0f;  // negative temperature: the product passes the 32-bit range
  // With BETAJ = -5 the first product is about 148 times the largest int32_t, and in float
  // exp(130) is already infinite. Converting such values directly is undefined in C++, so they
  // have to be clamped before the cast.
  fillThresholds(run);
  EXPECT_EQ(run.PTAB[1], 2147483647);
  EXPECT_EQ(run.PTAB[26], 2147483647);
}

TEST(RunStart, DerivedQuantities) {
  RunParams p;
  loadBuiltinTable(p);
  p.param(kZCOORD) = 3.0f;  // the dialog's coordination number
  // The fraction is cut off, not rounded: 48.9 gives 48 orientations and thus 360 / 48 = 7.5
  // degrees.
  p.param(kNQ) = 48.9f;
  RunState run;
  runStartDerive(p, run);
  EXPECT_EQ(p.NQ, 48);
  EXPECT_EQ(run.DTHETA, 7.5f);
  // The neighbour list keeps its 26 entries although kZCOORD is 3.
  EXPECT_EQ(run.NNEIGH, 26);
  EXPECT_EQ(run.NSTART, 1);
  Lattice IQ;
  Lecuyer rng;
  runStartInitialise(p, run, {1, 1}, rng, IQ);
  EXPECT_NEAR(run.BETAJ, 1.05f, 0.005f);
  EXPECT_EQ(run.NSITES, 1000000);
  EXPECT_EQ(run.NSUCC, 0);
}

TEST(RunStart, SeededInitialStructureDrawsKInnermost) {
  RunParams p;
  loadBuiltinTable(p);
  p.param(kNX) = 3;
  p.param(kNY) = 2;
  p.param(kNZ) = 8;
  RunState run;
  runStartDerive(p, run);
  auto IQ = std::make_unique<Lattice>();
  Lecuyer rng;
  runStartInitialise(p, run, seedPairFor(1, 0), rng, *IQ);
  // The first eight draws must land on (1, 1, 1..8). With another loop order they would be spread
  // over other i or j, and this sequence would not appear along k.
  const int32_t expected[8] = {2, 16, 21, 48, 40, 42, 27, 26};
  for (int k = 1; k <= 8; ++k) EXPECT_EQ((*IQ)(1, 1, k), expected[k - 1]) << k;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 2; ++j)
      for (int k = 1; k <= 8; ++k) {
        EXPECT_GE((*IQ)(i, j, k), 1);
        EXPECT_LE((*IQ)(i, j, k), 48);
      }
  EXPECT_EQ((*IQ)(4, 1, 1), 0);  // outside the box untouched
  // p.NQ is taken from the parameter by runStartDerive, so that call has to be repeated before the
  // structure is drawn again. With one orientation every site must be 1.
  p.param(kNQ) = 1;
  runStartDerive(p, run);
  runStartInitialise(p, run, seedPairFor(1, 0), rng, *IQ);
  for (int k = 1; k <= 8; ++k) EXPECT_EQ((*IQ)(2, 2, k), 1);
}

}  // namespace
}  // namespace mc
