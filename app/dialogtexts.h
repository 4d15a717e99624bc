// The texts the run dialogs offer when they open, by control, with where each one
// goes in the run parameter record. The headless run starts from the same texts, so
// "Run Code" without windows runs what the dialogs would run untouched.
#pragma once

#include <array>
#include <string_view>

#include "model/runparams.h"

namespace mc {

enum class DialogField { kParam, kPlane, kName };

struct DialogText {
  int control;
  DialogField field;
  int index;  // PARAM index, IPLANE index or FNAME slot
  std::string_view text;
  std::string_view label;  // the field's label as the dialog shows it
};

// Dialog 101: the 13 run parameters.
inline constexpr std::array<DialogText, 13> kParameterTexts{{
    {1011, DialogField::kParam, kNX, "100", "Number of X Grid Points"},
    {1014, DialogField::kParam, kNY, "100", "Number of Y Grid Points"},
    {1015, DialogField::kParam, kNZ, "100", "Number of Z Grid Points"},
    {1016, DialogField::kParam, kNQ, "48", "Maximum Number of Orientations"},
    {1017, DialogField::kParam, kNITER, "100", "Number of Iterations "},
    {1018, DialogField::kParam, kNNEIGH, "26", "Number of Neighbors"},
    {1019, DialogField::kParam, kTEMPK, "923", "Temperature (K)"},
    {1020, DialogField::kParam, kDX, "40e-6", "Grid Spacing (m)"},
    {1021, DialogField::kParam, kNOUTPUT, "10", "Number of Iterations After Which Output is Written"},
    {1080, DialogField::kParam, kGAMMA, "0.8", "Interfacial Energy (J/m^2)"},
    {1081, DialogField::kParam, kZCOORD, "3", "Coordination Number"},
    {1082, DialogField::kParam, kATOMSPA, "2.0e19", "Number of atoms/unit area (/m^2)"},
    {1083, DialogField::kParam, kMISPAR, "0.0", "Misorientation Parameter"},
}};

// Dialog 102: the result file names, top to bottom.
inline constexpr std::array<DialogText, 6> kFileNameTexts{{
    {1030, DialogField::kName, 9, "c:\\MC\\size\\Mgsize.dat", "Mean grain size "},
    {1027, DialogField::kName, 16, "c:\\MC\\size\\Gsdist.dat", "Grain size distribution"},
    {1023, DialogField::kName, 4, "c:\\MC\\topol\\Gridindex.dat", "Grain serial number"},
    {1024, DialogField::kName, 5, "c:\\MC\\topol\\Perimeter.dat", "Grain perimeter "},
    {1025, DialogField::kName, 6, "c:\\MC\\topol\\Nosides.dat", "Average number of sides "},
    {1026, DialogField::kName, 7, "c:\\MC\\topol\\Anglesides.dat", "Angle between sides"},
}};

// Dialog 117: the plane positions and the snapshot file names.
inline constexpr std::array<DialogText, 12> kPlaneTexts{{
    {1050, DialogField::kPlane, 1, "33", "Plane X = "},
    {1051, DialogField::kPlane, 2, "33", "Plane Y = "},
    {1052, DialogField::kPlane, 3, "33", "Plane Z = "},
    {1053, DialogField::kPlane, 4, "66", "Plane X = "},
    {1054, DialogField::kPlane, 5, "66", "Plane Y = "},
    {1055, DialogField::kPlane, 6, "66", "Plane Z = "},
    {1056, DialogField::kName, 10, "c:\\MC\\orien\\OrienX33.dat", "Filenames"},
    {1057, DialogField::kName, 11, "c:\\MC\\orien\\OrienY33.dat", "Filenames"},
    {1058, DialogField::kName, 12, "c:\\MC\\orien\\OrienZ33.dat", "Filenames"},
    {1059, DialogField::kName, 13, "c:\\MC\\orien\\OrienX66.dat", "Filenames"},
    {1060, DialogField::kName, 14, "c:\\MC\\orien\\OrienY66.dat", "Filenames"},
    {1061, DialogField::kName, 15, "c:\\MC\\orien\\OrienZ66.dat", "Filenames"},
}};

// Converts one text as the dialogs do (first real, first whole number, or the name up
// to the first blank or comma) and stores it; false when the text cannot be read.
bool storeDialogText(RunParams& p, DialogField field, int index, std::string_view text);

// Converts one value of the command line or of a parameter file, read whole (blanks
// around it aside): one number with nothing after it, a whole number for the counts
// (NX NY NZ NQ NITER NNEIGH NOUTPUT) and the planes, or one file name of at most 60
// characters without a blank or a comma. Stores it and returns ""; otherwise stores
// nothing and returns the rule the text breaks ("is not one number ...").
std::string storeSettingText(RunParams& p, DialogField field, int index, std::string_view text);

// The label of the dialog 101 field of PARAM(index).
std::string_view parameterLabel(int index);

// Stores the default texts of all three dialogs into the record.
void storeDialogDefaults(RunParams& p);

}  // namespace mc
