/*
 * Scans a text file line by line, taking the step after '#' and the size after the next '=', and
 * skips a line where either number is missing.
 */
#include "app/growthhistory.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace mc {

std::vector<GrowthSample> readGrowthHistory(const PathMapper& paths, const std::string& name,
                                            int32_t upTo) {
  std::vector<GrowthSample> samples;
  std::ifstream in(paths.resolve(name));
  for (std::string line; std::getline(in, line);) {
    const auto hash = line.find('#');
    // The search starts at '#', so an '=' earlier in the line is not taken for the one before the
    // size.
    const auto eq = line.find('=', hash == std::string::npos ? 0 : hash);
    if (hash == std::string::npos || eq == std::string::npos) continue;
    char* end = nullptr;
    const long step = std::strtol(line.c_str() + hash + 1, &end, 10);
    if (end == line.c_str() + hash + 1 || step < 1 || step > upTo) continue;
    const char* value = line.c_str() + eq + 1;
    const float DAVG = std::strtof(value, &end);
    if (end == value) continue;
    samples.push_back({static_cast<int32_t>(step), DAVG});
  }
  return samples;
}

}  // namespace mc
