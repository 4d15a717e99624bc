// Which neighbours join two sites of one orientation into one grain: the 6 face, the
// 18 face and edge, or all 26 neighbours.
#pragma once

#include <cstdint>

namespace mc {

enum class Connectivity : uint8_t { k6 = 6, k18 = 18, k26 = 26 };

}  // namespace mc
