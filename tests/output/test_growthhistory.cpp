// The lines of the mean grain size file, read once for the replica folders and for the
// history of a continued run.
#include "output/growthhistory.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/tempdir.h"

namespace mc {
namespace {

TEST(MeanSizeLine, StepAfterTheHashAndTheTextAfterTheLastEquals) {
  struct Case {
    const char* line;
    std::optional<int32_t> step;
    const char* size;
  };
  const Case cases[] = {
      {" Average grain size (micro meter) after iteration #           1=   12.50000", 1, "   12.50000"},
      {" after iteration #\t42=1.250000E+01", 42, "1.250000E+01"},
      {"#7 = a = 3", 7, " 3"},      // the last '='
      {"#7=", 7, ""},               // a size line without a size
      {"no hash 5= 3.0", std::nullopt, ""},
      {"# = 3.0", std::nullopt, ""},  // no step
      {"#+5= 3.0", std::nullopt, ""},
      {"# -5= 3.0", std::nullopt, ""},
      {"# 5 3.0", std::nullopt, ""},  // no '='
      {"# 99999999999= 3.0", std::nullopt, ""},  // beyond 32 bits
  };
  for (const Case& c : cases) {
    const auto got = meanSizeLine(c.line);
    ASSERT_EQ(got.has_value(), c.step.has_value()) << c.line;
    if (!got) continue;
    EXPECT_EQ(got->MCSTEP, *c.step) << c.line;
    EXPECT_EQ(got->size, c.size) << c.line;
  }
}

// The history of steps 1..upTo: other lines passed over, a missing file gives none.
TEST(MeanSizeLine, HistoryOfTheFirstSteps) {
  testing::TempDir dir;
  testing::spit(dir.path() / "sizes.dat",
                " Average grain size (micro meter) after iteration #           1=   12.50000\n"
                " a line of something else\n"
                " Average grain size (micro meter) after iteration #           2=   1.250000E+01\n"
                " Average grain size (micro meter) after iteration #           3=   13.0\n");
  const auto two = readGrowthHistory(PathMapper(dir.path()), "sizes.dat", 2);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[1].MCSTEP, 2);
  EXPECT_EQ(two[1].DAVG, 12.5f);
  EXPECT_TRUE(readGrowthHistory(PathMapper(dir.path()), "none.dat", 5).empty());
}

// The history keeps steps 1..upTo whose size begins with a number, rounded once to
// float as the run holds its sizes; it passes over the rest.
TEST(MeanSizeLine, HistoryPassesOverSizesThatDoNotRead) {
  testing::TempDir dir;
  testing::spit(dir.path() / "sizes.dat",
                " iteration #           1=   12.50000\n"
                " iteration #           2=   x\n"
                " iteration #           3=\n"
                " iteration #           4=  +0.1000000\r\n"
                " iteration #           5=   13.0 and more\n"
                " iteration #           6=   14.0\n");
  const auto h = readGrowthHistory(PathMapper(dir.path()), "sizes.dat", 5);
  ASSERT_EQ(h.size(), 3u);
  EXPECT_EQ(h[0].MCSTEP, 1);
  EXPECT_EQ(h[0].DAVG, 12.5f);
  EXPECT_EQ(h[1].MCSTEP, 4);
  EXPECT_EQ(h[1].DAVG, 0.1f);
  EXPECT_EQ(h[2].MCSTEP, 5);
  EXPECT_EQ(h[2].DAVG, 13.0f);
}

}  // namespace
}  // namespace mc
