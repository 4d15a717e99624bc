// The run parameter record: the 13 run parameters, their integer forms, the six plane
// positions and the 16 file names, with the built-in table that "Run Default" loads.
// Arrays are indexed from 1 through the accessors, as the rest of the program counts.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace mc {

// Indexes of PARAM.
enum Param : int {
  kNX = 1, kNY, kNZ, kNQ, kNITER, kNNEIGH, kTEMPK, kDX, kNOUTPUT, kGAMMA, kZCOORD,
  kATOMSPA, kMISPAR
};

struct RunParams {
  static constexpr std::size_t kNameLength = 60;

  // Integer forms of PARAM(5), (1), (2), (3), (4).
  int32_t NITER = 0, NX = 0, NY = 0, NZ = 0, NQ = 0;
  std::array<float, 13> PARAM{};
  std::array<int32_t, 6> IPLANE{};
  std::array<std::string, 16> FNAME{};  // without trailing blanks, at most 60 characters

  float& param(int i) { return PARAM[i - 1]; }
  float param(int i) const { return PARAM[i - 1]; }
  int32_t& iplane(int i) { return IPLANE[i - 1]; }
  int32_t iplane(int i) const { return IPLANE[i - 1]; }
  const std::string& fname(int slot) const { return FNAME[slot - 1]; }
  // Stores a name: cut to 60 characters, trailing blanks dropped.
  void setFname(int slot, std::string_view name);
  bool operator==(const RunParams&) const = default;
};

// Copies the built-in PARAM, IPLANE and FNAME over the record; integer forms untouched.
void loadBuiltinTable(RunParams& p);

// A real truncated toward zero as a 32-bit integer; beyond the 32-bit range it clamps
// to the nearest bound, and NaN gives 0.
int32_t integerForm(float x);

// NX, NY, NZ, NQ, NITER from PARAM(1..5).
void setIntegerForms(RunParams& p);

}  // namespace mc
