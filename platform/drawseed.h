// A seed for a run that was given none: the system's entropy mixed with the calendar
// time, so that a run started without --seed still runs from one seed, which its
// record keeps and which repeats it.
#pragma once

#include <cstdint>

namespace mc {

uint32_t drawSeed();

}  // namespace mc
