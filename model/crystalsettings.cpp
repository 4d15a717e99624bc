#include "model/crystalsettings.h"

namespace mc {

const char* orientationModelName(OrientationModel m) {
  switch (m) {
    case OrientationModel::kCubic: return "cubic";
    case OrientationModel::kHexagonal: return "hexagonal";
    case OrientationModel::kCircle: break;
  }
  return "circle";
}

}  // namespace mc
