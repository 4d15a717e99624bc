/*
 * Formats each quaternion and its Bunge angles as one CSV line with fixed decimals.
 */
#include "crystal/orientationtable.h"

#include <cstdio>

#include "crystal/bungeangles.h"

namespace mc {

std::string orientationTableText(const std::vector<Quat>& orientations) {
  std::string out = std::string(kOrientationsHeader) + "\n";
  char line[160];
  // Starts past the unused entry 0; an empty list gives the header alone.
  for (std::size_t n = 1; n < orientations.size(); ++n) {
    const Quat& q = orientations[n];
    const auto e = bungeAngles(q);
    std::snprintf(line, sizeof line, "%zu,%.9f,%.9f,%.9f,%.9f,%.5f,%.5f,%.5f\n", n, q.w, q.x, q.y, q.z, e[0], e[1],
                  e[2]);
    out += line;
  }
  return out;
}

}  // namespace mc
