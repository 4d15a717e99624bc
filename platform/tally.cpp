/*
 * Checks its input, then sorts each value into a class by binary search over the cuts. The checks
 * come before the table is cleared, so a throw leaves the old counts in place.
 */
#include "platform/tally.h"

#include <cmath>
#include <string>

namespace mc {

void frequencyTally(int32_t nobs, std::span<const float> x, std::span<const float> cuts,
                    std::span<float> table) {
  const std::size_t K = table.size();
  if (nobs < 1)
    throw TallyError("NOBS = " + std::to_string(nobs) +
                     ".  There must be at least one observation.");
  if (K < 2 || cuts.size() < K - 1)
    throw TallyError("K = " + std::to_string(K) + ".  K must be at least 2.");
  for (std::size_t j = 1; j + 1 < K; ++j)
    if (!(cuts[j - 1] < cuts[j]))
      throw TallyError("DIV must be strictly increasing.");
  std::size_t n = static_cast<std::size_t>(nobs);
  // An nobs beyond the end of x is cut down to its length.
  if (n > x.size()) n = x.size();
  for (std::size_t i = 0; i < n; ++i)
    if (std::isnan(x[i])) throw TallyError("X contains missing values.  Missing values are not allowed.");
  for (float& t : table) t = 0.0f;
  for (std::size_t i = 0; i < n; ++i) {
    const float v = x[i];
    // The first class whose upper cut the value does not exceed; above all cuts, class K.
    std::size_t lo = 0, hi = K - 1;
    // With cuts 1, 2, 3 and v = 2, hi drops to 1, then lo rises to 1: class 2.
    while (lo < hi) {
      std::size_t mid = (lo + hi) / 2;
      if (v <= cuts[mid]) hi = mid;
      else lo = mid + 1;
    }
    table[lo] += 1.0f;
  }
}

}  // namespace mc
