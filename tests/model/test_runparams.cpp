/*
 * Checks how run parameters are stored and converted: the built-in table laid over values set
 * earlier, floats turned into 32-bit integers, and file names kept by number. Each test builds its
 * own RunParams, so no state passes between them.
 */
#include "model/runparams.h"

#include <gtest/gtest.h>

#include <limits>

namespace mc {
namespace {

TEST(RunParams, BuiltInTableReplacesWhatTheDialogsStored) {
  RunParams p;
  p.param(kNX) = 50.0f;
  p.setFname(16, "c:\\MC\\size\\Gsdist.dat");
  p.NX = 7;
  loadBuiltinTable(p);
  EXPECT_EQ(p.param(kNX), 100.0f);
  EXPECT_EQ(p.param(kNITER), 200.0f);
  EXPECT_EQ(p.param(kZCOORD), 13.0f);
  EXPECT_EQ(p.param(kDX), 4e-5f);
  EXPECT_EQ(p.param(kATOMSPA), 2e19f);
  EXPECT_EQ(p.param(kMISPAR), 0.0f);
  EXPECT_EQ(p.NX, 7);  // integer forms are the engine's to set
  EXPECT_EQ(p.iplane(1), 33);
  EXPECT_EQ(p.iplane(6), 66);
  // Name 16 was set to another path above, so this shows that the table replaces it.
  EXPECT_EQ(p.fname(16), "c:\\MC\\topol\\Gsdist.dat");
  EXPECT_EQ(p.fname(4), "c:\\MC\\topol\\gridindex.dat");
  EXPECT_EQ(p.fname(9), "c:\\MC\\size\\mgsize.dat");
  EXPECT_EQ(p.fname(1), "c:\\MC\\orien\\OrienX0.dat");
  EXPECT_EQ(p.fname(8), "null");
}

TEST(RunParams, IntegerFormsTruncateAndClamp) {
  // Fractions are cut towards zero on both sides, values beyond the 32-bit range stop at its ends,
  // and NaN gives 0.
  EXPECT_EQ(integerForm(2.9f), 2);
  EXPECT_EQ(integerForm(-2.9f), -2);
  EXPECT_EQ(integerForm(3e9f), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(integerForm(-3e9f), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(integerForm(std::numeric_limits<float>::quiet_NaN()), 0);
  RunParams p;
  // The first five entries become NX, NY, NZ, NQ and NITER in that order.
  p.PARAM = {20.5f, 30.0f, 40.9f, 2.9f, 10.0f};
  setIntegerForms(p);
  EXPECT_EQ(p.NX, 20);
  EXPECT_EQ(p.NY, 30);
  EXPECT_EQ(p.NZ, 40);
  EXPECT_EQ(p.NQ, 2);
  EXPECT_EQ(p.NITER, 10);
}

TEST(RunParams, NamesLoseTrailingBlanksAndStopAtSixtyCharacters) {
  RunParams p;
  p.setFname(5, "c:\\MC\\topol\\Perimeter.dat   ");
  EXPECT_EQ(p.fname(5), "c:\\MC\\topol\\Perimeter.dat");
  p.setFname(5, std::string(80, 'a'));
  EXPECT_EQ(p.fname(5).size(), 60u);
}

}  // namespace
}  // namespace mc
