// AVERAGESIDES: tallies the numbers of sides of one section's grains into 14 classes
// and adds them to the output step's running counts.
#pragma once

#include <array>
#include <cstdint>

#include "platform/files.h"

namespace mc {

inline constexpr std::array<float, 14> kSCUT = {0.0f, 1.0f, 2.0f,  3.0f,  4.0f,  5.0f,  6.0f,
                                                7.0f, 8.0f, 9.0f, 10.0f, 11.0f, 12.0f, 13.0f};

struct AveragesidesTables {
  std::array<float, 10000> NSIDE{};
  std::array<float, 14> table{};
};

void AVERAGESIDES(std::array<float, 14>& SLABEL, std::array<float, 14>& SDFREQ, int32_t NGRAIN,
                  AveragesidesTables& t, Files& files);

}  // namespace mc
