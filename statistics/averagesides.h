// AVERAGESIDES: tallies the numbers of sides of one section's grains into 14 classes
// and adds them to the output step's running counts. tallySides() is the counting on
// values in memory; AVERAGESIDES reads them from side.dat.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/files.h"
#include "topology/section.h"

namespace mc {

// A section holds at most one grain per point.
inline constexpr int32_t kSectionGrains = kSectionSide * kSectionSide;

// The number-of-sides classes: 0 (or fewer), 1, ..., 12, 13 or more.
inline constexpr std::size_t kSideClasses = 14;
using SideClasses = std::array<float, kSideClasses>;

inline constexpr SideClasses kSCUT = {0.0f, 1.0f, 2.0f,  3.0f,  4.0f,  5.0f,  6.0f,
                                                7.0f, 8.0f, 9.0f, 10.0f, 11.0f, 12.0f, 13.0f};

struct AveragesidesTables {
  std::array<float, kSectionGrains> NSIDE{};
  SideClasses table{};
};

void AVERAGESIDES(SideClasses& SLABEL, SideClasses& SDFREQ, int32_t NGRAIN,
                  AveragesidesTables& t, Files& files);

// SLABEL = SCUT; the first NGRAIN values of NSIDE counted into t.table (class 1: <= 0,
// class j: j - 1 sides, class 14: 13 or more) and added to SDFREQ. The tally raises
// TallyError for NGRAIN < 1 or a NaN.
void tallySides(int32_t NGRAIN, std::span<const float> NSIDE, SideClasses& SLABEL,
                SideClasses& SDFREQ, SideClasses& table);

}  // namespace mc
