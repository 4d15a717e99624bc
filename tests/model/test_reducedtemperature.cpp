// The temperature as kT/J: the TEMPK derived from a wanted kT/J gives the BETAJ nearest
// 1 / kT that the run's float arithmetic can reach, and the report's text of kT/J.
#include "model/reducedtemperature.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/derived.h"

namespace mc {
namespace {

float betajOf(const RunParams& p, float TEMPK) {
  RunParams q = p;
  q.param(kTEMPK) = TEMPK;
  return reducedBondEnergy(bondEnergy(q), q);
}

double miss(float BETAJ, double kT) { return std::fabs(static_cast<double>(BETAJ) - 1.0 / kT); }

// Records of different bond energies: the built-in table, the dialogs' coordination
// number 3, and an unusual interfacial energy and atom density.
std::vector<RunParams> records() {
  RunParams table;
  loadBuiltinTable(table);
  RunParams dialog = table;
  dialog.param(kZCOORD) = 3.0f;
  RunParams odd = table;
  odd.param(kGAMMA) = 0.337f;
  odd.param(kATOMSPA) = 7.1e18f;
  return {table, dialog, odd};
}

// BETAJ is monotone in TEMPK, so a TEMPK whose two neighbours give no closer BETAJ gives
// the closest there is; the reals cannot always reach the float nearest 1 / kT (two
// roundings lie between), but come within two units in its last place.
TEST(ReducedTemperature, DerivedTempkGivesTheClosestReachableBetaj) {
  int nearest = 0, total = 0;
  for (const RunParams& p : records()) {
    for (int i = 0; i <= 600; ++i) {
      const double kT = 1e-3 * std::pow(10.0, i / 100.0);  // 0.001 .. 1000
      const std::optional<float> T = tempkForReducedTemperature(kT, p);
      ASSERT_TRUE(T) << kT;
      const float B = betajOf(p, *T);
      const float want = static_cast<float>(1.0 / kT);
      const double ulp = std::nextafter(want, std::numeric_limits<float>::infinity()) - want;
      EXPECT_LT(miss(B, kT), 2 * ulp) << "kT/J " << kT;
      EXPECT_GE(miss(betajOf(p, std::nextafter(*T, 0.0f)), kT), miss(B, kT)) << "kT/J " << kT;
      EXPECT_GE(miss(betajOf(p, std::nextafter(*T, 2 * *T)), kT), miss(B, kT)) << "kT/J " << kT;
      nearest += B == want;
      ++total;
    }
  }
  // Most values reach the nearest float itself (the plain quotient TEMPK = kT EBOND /
  // BOLTZ rounded once does so for about two in three).
  EXPECT_GT(nearest, total * 3 / 4);
}

TEST(ReducedTemperature, ValuesThatGiveTheNearestBetajAndReadBack) {
  const RunParams table = records()[0];
  struct Case {
    double kT;
    float TEMPK;
  };
  // The built-in table's bond energy is about 3.077e-21 J: kT/J 1 is about 223 K.
  const Case cases[] = {{0.75, 167.22408f}, {0.5, 111.48272f}, {1.0, 222.96544f}, {2.0, 445.93088f}};
  for (const Case& c : cases) {
    const std::optional<float> T = tempkForReducedTemperature(c.kT, table);
    ASSERT_TRUE(T);
    EXPECT_EQ(*T, c.TEMPK) << c.kT;
    EXPECT_EQ(betajOf(table, *T), static_cast<float>(1.0 / c.kT)) << c.kT;
    RunParams run = table;
    run.param(kTEMPK) = *T;
    EXPECT_NEAR(reducedTemperature(run), c.kT, c.kT * 1e-7);
  }
  EXPECT_EQ(reducedTemperatureText(reducedTemperature(table)), "4.14");  // 923 K
}

TEST(ReducedTemperature, NoTempkForWhatNoTemperatureGives) {
  const RunParams table = records()[0];
  for (double kT : {0.0, -0.75, -0.0, std::nan(""), std::numeric_limits<double>::infinity(),
                    1e-300, 1e300})
    EXPECT_FALSE(tempkForReducedTemperature(kT, table)) << kT;
  RunParams noBond = table;
  noBond.param(kGAMMA) = 0.0f;  // no bond energy: every temperature is the same
  EXPECT_FALSE(tempkForReducedTemperature(0.75, noBond));
}

TEST(ReducedTemperature, TextHasFourSignificantDigits) {
  const std::pair<double, const char*> cases[] = {
      {0.75, "0.75"}, {0.75000006, "0.75"}, {4.13974, "4.14"}, {1.0, "1"},
      {0.0045, "0.0045"}, {1e-5, "1e-05"}, {12345.6, "1.235e+04"}, {0.123456, "0.1235"}};
  for (const auto& [kT, text] : cases) EXPECT_EQ(reducedTemperatureText(kT), text) << kT;
}

}  // namespace
}  // namespace mc
