// The distribution of random disorientations: a whole distribution, the cubic one
// ending at 62.8 degrees with its mean near 40.7 and its peak near 45, and in agreement
// with disorientations of random pairs drawn here.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "crystal/disorientation.h"
#include "crystal/draworientation.h"
#include "crystal/mackenzie.h"

namespace mc {
namespace {

TEST(RandomDisorientations, CubicEndsAt62Point8WithTheKnownMean) {
  const std::vector<double> f = randomDisorientationClasses(CrystalSymmetry::kCubic);
  ASSERT_EQ(f.size(), 180u);
  EXPECT_NEAR(std::accumulate(f.begin(), f.end(), 0.0), 1.0, 1e-12);
  double mean = 0.0;
  for (int c = 0; c < 180; ++c) mean += (c + 0.5) * f[c];
  EXPECT_NEAR(mean, 40.7, 0.2);
  EXPECT_GT(f[62], 0.0);  // 62..63 holds the last of it, up to 62.8
  for (int c = 63; c < 180; ++c) EXPECT_EQ(f[c], 0.0) << c;
  // The density's cusp at 45 degrees: the largest class is one beside it.
  const auto peak = std::max_element(f.begin(), f.end()) - f.begin();
  EXPECT_TRUE(peak == 44 || peak == 45) << peak;
}

TEST(RandomDisorientations, AgreeWithDrawnPairsForBothSymmetries) {
  for (CrystalSymmetry s : {CrystalSymmetry::kCubic, CrystalSymmetry::kHexagonal}) {
    const std::vector<double> f = randomDisorientationClasses(s);
    EXPECT_NEAR(std::accumulate(f.begin(), f.end(), 0.0), 1.0, 1e-12);
    // Cumulative fractions at every 10 degrees against 20 000 random pairs.
    OrientationStream r(5);
    const int n = 20000;
    std::vector<int> count(180, 0);
    for (int i = 0; i < n; ++i) {
      const double d = disorientationDegrees(drawOrientation({}, r), drawOrientation({}, r), s);
      ++count[std::min(179, static_cast<int>(d))];
    }
    double computed = 0.0, drawn = 0.0;
    for (int c = 0; c < 180; ++c) {
      computed += f[c];
      drawn += static_cast<double>(count[c]) / n;
      if (c % 10 == 9) {
        EXPECT_NEAR(computed, drawn, 0.015) << c + 1 << " degrees";
      }
    }
  }
}

}  // namespace
}  // namespace mc
