/*
 * Builds the pictures' names in a bounded buffer; the step is padded to four digits and grows
 * beyond them, so 7 gives 0007 and 12345 stays whole.
 */
#include "output/imagenames.h"

#include <cstdio>

namespace mc {

std::string sectionImageName(char axis, int32_t position, int32_t MCSTEP) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%s\\section_%c%d_%04d.png", kImageFolder, axis,
                static_cast<int>(position), static_cast<int>(MCSTEP));
  return buf;
}

std::string plotImageName(const char* plot, int32_t MCSTEP) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%s\\%s_%04d.png", kImageFolder, plot, static_cast<int>(MCSTEP));
  return buf;
}

}  // namespace mc
