// The grain-boundary area by disorientation: face pairs of small boxes worked by hand,
// on clamped and periodic boxes, with particles left out.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/crystalweights.h"
#include "engine/lattice.h"
#include "output/misorientationcounts.h"

namespace mc {
namespace {

TEST(MisorientationCounts, FacePairsByDisorientationClass) {
  // 1: the crystal axes; 2: turned 30.5 degrees about z; 3: 10.5 degrees about x.
  const CrystalWeights w(CrystalSymmetry::kCubic,
                         {Quat{}, Quat{}, axisAngle({0, 0, 1}, 30.5), axisAngle({1, 0, 0}, 10.5)}, 15.0f);
  const DisorientationClasses classes(w);
  EXPECT_EQ(classes(1, 2), 30);
  EXPECT_EQ(classes(3, 1), 10);
  struct Case {
    const char* name;
    int32_t NX, NY, NZ;
    std::vector<int32_t> cells;  // x fastest, then y, then z
    Boundary b;
    std::vector<std::pair<int, int64_t>> counts;  // class, pairs; every other class 0
    double lowAngle;  // the summary's fraction below 15 degrees; NaN: no pairs
  };
  const double none = std::nan("");
  const Case cases[] = {
      {"two sites", 2, 1, 1, {1, 2}, Boundary::kClamped, {{30, 1}}, 0.0},
      {"two sites, periodic: two faces", 2, 1, 1, {1, 2}, Boundary::kPeriodic, {{30, 2}}, 0.0},
      {"a particle between", 3, 1, 1, {1, 0, 3}, Boundary::kClamped, {}, none},
      {"a particle between, periodic", 3, 1, 1, {1, 0, 3}, Boundary::kPeriodic, {{10, 1}}, 1.0},
      // y pairs 1-2 and 3-1, z pairs 1-3 and 2-1.
      {"along y and z", 1, 2, 2, {1, 2, 3, 1}, Boundary::kClamped, {{30, 2}, {10, 2}}, 0.5},
      {"one grain", 2, 2, 2, {2, 2, 2, 2, 2, 2, 2, 2}, Boundary::kPeriodic, {}, none},
      // 2 x 2 x 1 of 1 2 / 3 1: x pairs 1-2 and 3-1, y pairs 1-3 and 2-1, each twice
      // when periodic.
      {"a square", 2, 2, 1, {1, 2, 3, 1}, Boundary::kPeriodic, {{30, 4}, {10, 4}}, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto IQ = std::make_unique<Lattice>();
    std::size_t n = 0;
    for (int32_t k = 1; k <= c.NZ; ++k)
      for (int32_t j = 1; j <= c.NY; ++j)
        for (int32_t i = 1; i <= c.NX; ++i) (*IQ)(i, j, k) = c.cells[n++];
    std::vector<int64_t> expected(180, 0);
    for (const auto& [cls, count] : c.counts) expected[static_cast<std::size_t>(cls)] = count;
    const std::vector<int64_t> counts = misorientationCounts(boxOf(*IQ, c.NX, c.NY, c.NZ), c.b, classes);
    EXPECT_EQ(counts, expected);
    if (std::isnan(c.lowAngle)) EXPECT_TRUE(std::isnan(lowAngleFraction(counts)));
    else EXPECT_DOUBLE_EQ(lowAngleFraction(counts), c.lowAngle);
  }
}

}  // namespace
}  // namespace mc
