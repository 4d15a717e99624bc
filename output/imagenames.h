// The program names of the pictures a run saves at its output steps, in one place for
// the desktop layer that draws them and for the name checks made before a run. Each
// name is the folder, a stem, the step in four digits or more, and ".png".
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace mc {

inline constexpr const char* kImageFolder = "c:\\MC\\images";

// "c:\MC\images\section_X33_0010.png": the section on axis X, Y or Z at `position`.
std::string sectionImageName(char axis, int32_t position, int32_t MCSTEP);
// "c:\MC\images\<plot>_0010.png".
std::string plotImageName(const char* plot, int32_t MCSTEP);

// The plots of the run view saved at every output step, and those of the grain
// statistics saved beside them when the grains are measured too.
inline constexpr std::array<const char*, 4> kRunPlotImages = {"growth", "perimeter", "sizes", "sides"};
inline constexpr std::array<const char*, 3> kGrainPlotImages = {"grainradius", "grainfaces", "meanfaces"};

}  // namespace mc
