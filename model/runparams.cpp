/*
 * Fills and normalises the parameter record. PARAM holds the counts as reals and setIntegerForms
 * derives the integer members from them, so it has to be called after loadBuiltinTable or a change
 * to PARAM(1..5); until then those members keep their old values.
 */
#include "model/runparams.h"

#include <cmath>
#include <limits>

namespace mc {

void RunParams::setFname(int slot, std::string_view name) {
  // Cutting comes before trimming, so blanks that the cut leaves at the end go too; a name of
  // blanks alone becomes empty.
  if (name.size() > kNameLength) name = name.substr(0, kNameLength);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  FNAME[slot - 1].assign(name);
}

void loadBuiltinTable(RunParams& p) {
  p.PARAM = {100.0f, 100.0f, 100.0f, 48.0f, 200.0f, 26.0f, 923.0f, 4e-5f,
             10.0f,  0.8f,   13.0f,  2e19f, 0.0f};
  p.IPLANE = {33, 33, 33, 66, 66, 66};
  static constexpr std::array<std::string_view, 16> kNames = {
      "c:\\MC\\orien\\OrienX0.dat",    "null",
      "null",                          "c:\\MC\\topol\\gridindex.dat",
      "c:\\MC\\topol\\perimeter.dat",  "c:\\MC\\topol\\Nosides.dat",
      "c:\\MC\\topol\\Anglesides.dat", "null",
      "c:\\MC\\size\\mgsize.dat",      "c:\\MC\\orien\\OrienX33.dat",
      "c:\\MC\\orien\\OrienY33.dat",   "c:\\MC\\orien\\OrienZ33.dat",
      "c:\\MC\\orien\\OrienX66.dat",   "c:\\MC\\orien\\OrienY66.dat",
      "c:\\MC\\orien\\OrienZ66.dat",   "c:\\MC\\topol\\Gsdist.dat"};
  for (int slot = 1; slot <= 16; ++slot) p.setFname(slot, kNames[slot - 1]);
}

int32_t integerForm(float x) {
  if (std::isnan(x)) return 0;
  // 2^31 is exact as a float while the largest 32-bit integer is not; casting a real this large
  // would be undefined.
  if (x >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  if (x <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(x);
}

void setIntegerForms(RunParams& p) {
  p.NX = integerForm(p.param(kNX));
  p.NY = integerForm(p.param(kNY));
  p.NZ = integerForm(p.param(kNZ));
  p.NQ = integerForm(p.param(kNQ));
  p.NITER = integerForm(p.param(kNITER));
}

}  // namespace mc
