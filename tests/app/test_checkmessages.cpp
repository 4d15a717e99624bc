// The range checks made before a run, with their messages.
#include <gtest/gtest.h>

#include "app/checkmessages.h"
#include "app/dialogtexts.h"

#include <limits>
#include <stdexcept>

namespace mc {
namespace {

// A fresh record on every call, so a test can spoil one value without touching another's.
RunParams dialogDefaults() {
  RunParams p;
  storeDialogDefaults(p);
  return p;
}

// An empty message stands for a record that passes. Both starting points of a run, the dialog
// values and the built-in table, have to pass unchanged.
TEST(Checks, DefaultsPass) {
  EXPECT_EQ(dialogCheckMessage(dialogDefaults()), "");
  RunParams p;
  loadBuiltinTable(p);
  EXPECT_EQ(dialogCheckMessage(p), "");
}

TEST(Checks, DialogDefaultsFillTheRecord) {
  RunParams p = dialogDefaults();
  // Exact comparison of floats is right here: the values are stored, not computed, and the
  // literals are of the same type.
  EXPECT_EQ(p.param(kNITER), 100.0f);
  EXPECT_EQ(p.param(kZCOORD), 3.0f);
  EXPECT_EQ(p.param(kDX), 40e-6f);
  EXPECT_EQ(p.param(kATOMSPA), 2.0e19f);
  EXPECT_EQ(p.IPLANE, (std::array<int32_t, 6>{33, 33, 33, 66, 66, 66}));
  EXPECT_EQ(p.fname(9), "c:\\MC\\size\\Mgsize.dat");
  EXPECT_EQ(p.fname(16), "c:\\MC\\size\\Gsdist.dat");
  EXPECT_EQ(p.fname(15), "c:\\MC\\orien\\OrienZ66.dat");
}

// A case changes one value of the dialog's record and gives the wording for the dialog, for the
// command line, or both. The dialog text names the field by its label; the command line text puts
// the parameter name first.
TEST(Checks, RejectedValuesNameFieldValueAndRange) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    int index;  // PARAM index, or -n for IPLANE(n)
    float value;
    // A null text means that this wording is not checked for the case, not that the value passes;
    // the refusal itself is required for every case further down.
    const char* dialog;
    const char* option;
  };
  // Counts are judged and shown without their fraction: 0.9 points are reported as 0. A float
  // cannot hold 2147483647, so 2147483648 is the nearest value above the range, and it must be
  // refused and not be taken as the largest integer. Among the derived quantities, a grid spacing
  // of 1e37 m is 1e43 micrometres, beyond the largest float of about 3.4e38, and gives inf.
  const Case cases[] = {
      {kNX, 0, "Number of X Grid Points: 0 is outside the accepted range 1 to 100",
       "NX (Number of X Grid Points): 0 is outside the accepted range 1 to 100"},
      {kNX, 0.9f, "Number of X Grid Points: 0 is outside the accepted range 1 to 100", nullptr},
      {kNY, 101, "Number of Y Grid Points: 101 is outside the accepted range 1 to 100", nullptr},
      {kNZ, -3, "Number of Z Grid Points: -3 is outside the accepted range 1 to 100", nullptr},
      {kNQ, 0, "Maximum Number of Orientations: 0 is outside the accepted range: at least 1",
       "NQ (Maximum Number of Orientations): 0 is outside the accepted range: at least 1"},
      // Beyond the integers: refused as given, never taken at the nearest integer.
      {kNQ, 1e11f, "Maximum Number of Orientations: 1e+11 is outside the accepted range 1 to "
                   "2147483647",
       "NQ (Maximum Number of Orientations): 1e+11 is outside the accepted range 1 to "
       "2147483647"},
      {kNQ, -1e11f, "Maximum Number of Orientations: -1e+11 is outside the accepted range 1 to "
                    "2147483647", nullptr},
      {kNITER, 2147483648.0f, nullptr,
       "NITER (Number of Iterations): 2.14748e+09 is outside the accepted range 0 to 2147483647"},
      {kNX, 1e10f, "Number of X Grid Points: 1e+10 is outside the accepted range 1 to 100", nullptr},
      {kNITER, -1, "Number of Iterations: -1 is outside the accepted range: at least 0", nullptr},
      {kNNEIGH, 27, "Number of Neighbors: 27 is outside the accepted range 1 to 26", nullptr},
      {kNNEIGH, 0.5f, "Number of Neighbors: 0 is outside the accepted range 1 to 26", nullptr},
      {kNOUTPUT, 0, "Number of Iterations After Which Output is Written: 0 is outside the "
                    "accepted range: at least 1", nullptr},
      {kTEMPK, 0, "Temperature (K): 0 is not accepted: it must be greater than zero",
       "TEMPK (Temperature (K)): 0 is not accepted: it must be greater than zero"},
      {kTEMPK, -5, "Temperature (K): -5 is not accepted: it must be greater than zero", nullptr},
      {kTEMPK, kInf, "Temperature (K): inf is not accepted: it must be a finite number", nullptr},
      {kZCOORD, 0, "Coordination Number: 0 is not accepted: it must be greater than zero", nullptr},
      {kATOMSPA, -2e19f, "Number of atoms/unit area (/m^2): -2e+19 is not accepted: it must be "
                         "greater than zero", nullptr},
      {kDX, 0, "Grid Spacing (m): 0 is not accepted: it must be greater than zero",
       "DX (Grid Spacing (m)): 0 is not accepted: it must be greater than zero"},
      {kDX, -kInf, "Grid Spacing (m): -inf is not accepted: it must be a finite number", nullptr},
      {kGAMMA, kNaN, "Interfacial Energy (J/m^2): nan is not accepted: it must be a finite number",
       "GAMMA (Interfacial Energy (J/m^2)): nan is not accepted: it must be a finite number"},
      {kGAMMA, -0.8f, "Interfacial Energy (J/m^2): -0.8 is not accepted: it must be zero or more",
       nullptr},
      {kMISPAR, kNaN, "Misorientation Parameter: nan is not accepted: it must be a finite number",
       nullptr},
      {kNX, kNaN, "Number of X Grid Points: nan is not accepted: it must be a finite number",
       nullptr},
      // Derived quantities: each parameter is fine alone, the combination is not.
      {kTEMPK, 1e-45f, nullptr,
       "GAMMA, ATOMSPA, ZCOORD and TEMPK give a bond energy over kT of inf: it must come out "
       "as a finite number other than zero"},
      {kATOMSPA, 3e38f, nullptr,
       "GAMMA, ATOMSPA and ZCOORD give a bond energy of 0: it must come out as a finite "
       "number other than zero"},
      {kDX, 1e-30f,
       "Grid Spacing (m), Number of X Grid Points, Number of Y Grid Points and Number of Z "
       "Grid Points give a section area in mm^2 of 0: it must come out as a finite number "
       "other than zero",
       "DX, NX, NY and NZ give a section area in mm^2 of 0: it must come out as a finite "
       "number other than zero"},
      {kDX, 1e37f, nullptr,
       "DX gives a box side in micrometres of inf: it must come out as a finite number other "
       "than zero"},
      {-1, 101, "Plane X = (row 1): 101 is outside the accepted range 1 to 100",
       "IPLANE1 (Plane X, row 1): 101 is outside the accepted range 1 to 100"},
      {-5, 0, "Plane Y = (row 5): 0 is outside the accepted range 1 to 100",
       "IPLANE5 (Plane Y, row 5): 0 is outside the accepted range 1 to 100"},
  };
  for (const Case& c : cases) {
    // Starting over from the defaults keeps the cases apart; otherwise the first bad value would
    // go on being reported.
    RunParams p = dialogDefaults();
    // The sign picks the target: kNX sets a parameter, while -5 sets plane 5. Parameter indices
    // must therefore be above zero.
    if (c.index > 0) p.param(c.index) = c.value;
    else p.iplane(-c.index) = static_cast<int32_t>(c.value);
    if (c.dialog) {
      EXPECT_EQ(dialogCheckMessage(p), c.dialog) << c.index << " " << c.value;
    }
    if (c.option) {
      EXPECT_EQ(optionCheckMessage(p), c.option) << c.index << " " << c.value;
    }
    // The check that guards the run itself must turn down the same records as the two message
    // functions, whichever wording the case gives.
    EXPECT_THROW(requireRunnable(p), std::invalid_argument);
  }
}

// A bond energy of 0 is accepted when GAMMA is 0, but refused when GAMMA is not 0 and the result
// still comes out as 0, as with ATOMSPA=3e38 above. A change to the check of derived values has to
// keep the two apart.
TEST(Checks, ZeroInterfacialEnergyIsAZeroBondEnergyAndRuns) {
  RunParams p = dialogDefaults();
  p.param(kGAMMA) = 0;
  p.param(kMISPAR) = 0;
  EXPECT_EQ(optionCheckMessage(p), "");
  EXPECT_NO_THROW(requireRunnable(p));
}

TEST(Checks, PlanesAgainstTheirOwnAxis) {
  RunParams p = dialogDefaults();
  // Planes 1 and 4 belong to X and stand at 33 and 66, both beyond 20, and the message names the
  // lower row. The other axes stay at 70, which still holds their planes at 66.
  p.param(kNX) = 20;
  p.param(kNY) = 70;
  p.param(kNZ) = 70;
  EXPECT_EQ(dialogCheckMessage(p), "Plane X = (row 1): 33 is outside the accepted range 1 to 20");
  // The last grid point is allowed: a plane at 20 on an axis of 20 points passes.
  p.iplane(1) = p.iplane(4) = 20;
  EXPECT_EQ(dialogCheckMessage(p), "");
  // Plane 3 at 33 still fits 65 points, so row 6 is the one reported. Rounding up to 66 would let
  // it pass.
  p.param(kNZ) = 65.5f;  // used as 65
  EXPECT_EQ(dialogCheckMessage(p), "Plane Z = (row 6): 66 is outside the accepted range 1 to 65");
}

}  // namespace
}  // namespace mc
