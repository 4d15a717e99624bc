// The growth exponent fitted over the later half of the recorded steps, as the run views
// fit it, and over a window of steps, as the ensemble statistics fit it.
#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <vector>

#include "ensemble/exponentfit.h"

namespace mc {
namespace {

std::optional<ExponentFit> fitGrowth(std::span<const GrowthSample> s) {
  return fitExponent(s, laterHalf(s));
}

std::optional<double> growthExponent(std::span<const GrowthSample> s) {
  const auto fit = fitGrowth(s);
  if (!fit) return std::nullopt;
  return fit->n;
}

std::vector<GrowthSample> powerLaw(int n, double c, double exponent) {
  std::vector<GrowthSample> s;
  for (int t = 1; t <= n; ++t)
    s.push_back({t, static_cast<float>(c * std::pow(static_cast<double>(t), exponent))});
  return s;
}

TEST(ExponentFit, RecoversTheExponentOfAPowerLaw) {
  for (double exponent : {0.0, 0.25, 0.42, 0.5, 1.0}) {
    const auto s = powerLaw(40, 3.5, exponent);
    const auto n = growthExponent(s);
    ASSERT_TRUE(n) << exponent;
    EXPECT_NEAR(*n, exponent, 1e-5) << exponent;
    const auto fit = fitGrowth(s);
    EXPECT_NEAR(std::exp(fit->logC), 3.5, 1e-4);
    EXPECT_EQ(fit->fromStep, 20);
    EXPECT_EQ(fit->toStep, 40);
  }
}

TEST(ExponentFit, UsesOnlyStepsFromTheMiddleOn) {
  // Ten samples: steps 5..10 follow D = 2 t^0.5; steps 1..4 are a start transient that
  // would spoil the slope if they were included.
  auto s = powerLaw(10, 2.0, 0.5);
  for (int t = 0; t < 4; ++t) s[t].DAVG = 50.0f;
  EXPECT_NEAR(*growthExponent(s), 0.5, 1e-5);
  // Nine samples: ceil(9/2) = 5, so step 5 is the first one used; changing step 4
  // must not matter, changing step 5 must.
  s.resize(9);
  const double base = *growthExponent(s);
  s[3].DAVG = 1000.0f;
  EXPECT_DOUBLE_EQ(*growthExponent(s), base);
  s[4].DAVG = 1000.0f;
  EXPECT_GT(std::fabs(*growthExponent(s) - base), 0.1);
}

TEST(ExponentFit, NeedsTwoUsableSamplesAtDifferentSteps) {
  struct Case {
    const char* name;
    std::vector<GrowthSample> samples;
    bool fits;
  };
  const std::vector<Case> cases = {
      {"none", {}, false},
      {"one", {{1, 3.0f}}, false},
      {"two", {{1, 3.0f}, {2, 6.0f}}, true},  // ceil(2/2) = 1: both used
      {"three, later two used", {{1, 0.0f}, {2, 3.0f}, {4, 6.0f}}, true},
      {"sizes at zero left out", {{1, 1.0f}, {2, 0.0f}, {3, 5.0f}}, false},
      {"NaN size left out", {{1, 1.0f}, {2, NAN}, {3, 5.0f}}, false},
      {"one step twice", {{1, 1.0f}, {5, 2.0f}, {5, 3.0f}}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(growthExponent(c.samples).has_value(), c.fits) << c.name;
  EXPECT_NEAR(*growthExponent(cases[2].samples), 1.0, 1e-9);
  EXPECT_NEAR(*growthExponent(cases[3].samples), 1.0, 1e-9);
}

// The standard error of the slope, against the textbook formula worked by hand for
// five points (x = ln t): zero on an exact power law, NaN with two points.
TEST(ExponentFit, StandardErrorOfTheExponent) {
  EXPECT_NEAR(fitGrowth(powerLaw(40, 2.0, 0.45))->se, 0.0, 1e-6);
  EXPECT_TRUE(std::isnan(fitGrowth(std::vector<GrowthSample>{{1, 3.0f}, {2, 6.0f}})->se));

  // Steps 1..9, the later five used: 5..9, with D = t^0.5 * (1, 1.1, 0.9, 1.05, 0.95).
  const double wobble[5] = {1.0, 1.1, 0.9, 1.05, 0.95};
  std::vector<GrowthSample> s = powerLaw(9, 1.0, 0.5);
  for (int j = 0; j < 5; ++j) s[4 + j].DAVG = static_cast<float>(std::sqrt(5.0 + j) * wobble[j]);
  double x[5], y[5], mx = 0, my = 0;
  for (int j = 0; j < 5; ++j) {
    x[j] = std::log(5.0 + j);
    y[j] = std::log(static_cast<double>(s[4 + j].DAVG));
    mx += x[j] / 5;
    my += y[j] / 5;
  }
  double sxx = 0, sxy = 0;
  for (int j = 0; j < 5; ++j) {
    sxx += (x[j] - mx) * (x[j] - mx);
    sxy += (x[j] - mx) * (y[j] - my);
  }
  const double slope = sxy / sxx, icept = my - slope * mx;
  double rss = 0;
  for (int j = 0; j < 5; ++j) rss += std::pow(y[j] - icept - slope * x[j], 2);
  const auto fit = fitGrowth(s);
  ASSERT_TRUE(fit);
  EXPECT_EQ(fit->points, 5);
  EXPECT_NEAR(fit->n, slope, 1e-9);
  EXPECT_NEAR(fit->se, std::sqrt(rss / 3 / sxx), 1e-7);
  EXPECT_GT(fit->se, 0.05);
}

// The run's samples and the replica's records are one fit: sizes of a float curve read
// as doubles give the same line, bit for bit, over the same window.
TEST(ExponentFit, SamplesAndRecordsFitAlike) {
  std::vector<GrowthSample> s = powerLaw(30, 1.7, 0.41);
  s[20].DAVG *= 1.05f;
  s[4].DAVG = 0.0f;
  std::vector<GrowthRecord> r;
  for (const GrowthSample& g : s) r.push_back({g.MCSTEP, static_cast<double>(g.DAVG), 0.0});
  for (const FitWindow w : {laterHalf(30), FitWindow{3, 12}, FitWindow{1, 30}}) {
    const auto a = fitExponent(s, w), b = fitExponent(r, w);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->n, b->n);
    EXPECT_EQ(a->se, b->se);
    EXPECT_EQ(a->logC, b->logC);
    EXPECT_EQ(a->points, b->points);
    EXPECT_EQ(a->fromStep, b->fromStep);
    EXPECT_EQ(a->toStep, b->toStep);
  }
  // The first and last steps used, inside the window: step 5's size is left out.
  EXPECT_EQ(fitExponent(s, FitWindow{5, 12})->fromStep, 6);
  EXPECT_EQ(fitExponent(s, FitWindow{5, 12})->toStep, 12);
  EXPECT_EQ(laterHalf(s).first, 15);
  EXPECT_EQ(laterHalf(std::span<const GrowthSample>{}).last, 0);
}

}  // namespace
}  // namespace mc
