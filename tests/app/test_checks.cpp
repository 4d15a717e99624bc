// The range checks made before a run, with their messages.
#include <gtest/gtest.h>

#include "app/checks.h"
#include "app/dialogtexts.h"

namespace mc {
namespace {

// Checks checkRunParams through the string it returns, which is empty for an accepted record and
// otherwise a sentence giving the field, its value and the range. The tests start from this
// helper's record, filled by storeDialogDefaults, and change only what they are about, so one
// case's values do not reach the next.
RunParams dialogDefaults() {
  RunParams p;
  storeDialogDefaults(p);
  return p;
}

TEST(Checks, DefaultsPass) {
  EXPECT_EQ(checkRunParams(dialogDefaults()), "");
  RunParams p;
  loadBuiltinTable(p);
  EXPECT_EQ(checkRunParams(p), "");
}

TEST(Checks, DialogDefaultsFillTheRecord) {
  RunParams p = dialogDefaults();
  EXPECT_EQ(p.param(kNITER), 100.0f);
  EXPECT_EQ(p.param(kZCOORD), 3.0f);
  EXPECT_EQ(p.param(kDX), 40e-6f);
  EXPECT_EQ(p.param(kATOMSPA), 2.0e19f);
  // Entries 1 to 3 are the first planes on X, Y and Z and entries 4 to 6 the second ones, so row 5
  // is a Y plane and row 6 a Z plane.
  EXPECT_EQ(p.IPLANE, (std::array<int32_t, 6>{33, 33, 33, 66, 66, 66}));
  EXPECT_EQ(p.fname(9), "c:\\MC\\size\\Mgsize.dat");
  EXPECT_EQ(p.fname(16), "c:\\MC\\size\\Gsdist.dat");
  EXPECT_EQ(p.fname(15), "c:\\MC\\orien\\OrienZ66.dat");
}

TEST(Checks, RejectedValuesNameFieldValueAndRange) {
  struct Case {
    int index;  // PARAM index, or -n for IPLANE(n)
    // A fraction is dropped before the range test: 0.9 for kNX is refused and reported as 0.
    float value;
    const char* message;
  };
  const Case cases[] = {
      {kNX, 0, "Number of X Grid Points: 0 is outside the accepted range 1 to 100"},
      {kNX, 0.9f, "Number of X Grid Points: 0 is outside the accepted range 1 to 100"},
      {kNY, 101, "Number of Y Grid Points: 101 is outside the accepted range 1 to 100"},
      {kNZ, -3, "Number of Z Grid Points: -3 is outside the accepted range 1 to 100"},
      {kNQ, 0, "Maximum Number of Orientations: 0 is outside the accepted range 1 or more"},
      {kNITER, -1, "Number of Iterations: -1 is outside the accepted range 0 or more"},
      {kNNEIGH, 27, "Number of Neighbors: 27 is outside the accepted range 1 to 26"},
      {kNNEIGH, 0.5f, "Number of Neighbors: 0 is outside the accepted range 1 to 26"},
      {kNOUTPUT, 0, "Number of Iterations After Which Output is Written: 0 is outside the "
                    "accepted range 1 or more"},
      {kTEMPK, 0, "Temperature (K): 0 is not accepted: it must not be zero"},
      {kZCOORD, 0, "Coordination Number: 0 is not accepted: it must not be zero"},
      {kATOMSPA, 0, "Number of atoms/unit area (/m^2): 0 is not accepted: it must not be zero"},
      {-1, 101, "Plane X =  (row 1): 101 is outside the accepted range 1 to 100"},
      {-5, 0, "Plane Y =  (row 5): 0 is outside the accepted range 1 to 100"},
  };
  for (const Case& c : cases) {
    RunParams p = dialogDefaults();
    // A negative index is turned back into a plane row, so -5 writes iplane(5).
    if (c.index > 0) p.param(c.index) = c.value;
    else p.iplane(-c.index) = static_cast<int32_t>(c.value);
    EXPECT_EQ(checkRunParams(p), c.message);
  }
}

TEST(Checks, PlanesAgainstTheirOwnAxis) {
  RunParams p = dialogDefaults();
  p.param(kNX) = 20;
  p.param(kNY) = 70;
  p.param(kNZ) = 70;
  // Row 4 holds 66 and is also beyond NX = 20, but only the lower row is reported.
  EXPECT_EQ(checkRunParams(p), "Plane X =  (row 1): 33 is outside the accepted range 1 to 20");
  // The upper bound is inclusive: a plane at 20 passes with NX = 20.
  p.iplane(1) = p.iplane(4) = 20;
  EXPECT_EQ(checkRunParams(p), "");
  p.param(kNZ) = 65.5f;  // used as 65
  EXPECT_EQ(checkRunParams(p), "Plane Z =  (row 6): 66 is outside the accepted range 1 to 65");
}

}  // namespace
}  // namespace mc
