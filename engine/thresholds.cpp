/*
 * Tabulates acceptance thresholds per whole bond, so only changes below one bond cost an
 * exponential later; fillThresholds must run again whenever BETAJ or NNEIGH changes.
 */
#include "engine/thresholds.h"

#include <algorithm>
#include <cmath>

#include "model/runparams.h"

namespace mc {

void fillThresholds(RunState& run) {
  run.PTAB.fill(0);
  const int32_t count = std::clamp(run.NNEIGH, 0, 26);
  for (int32_t n = 1; n <= count; ++n)
    run.PTAB[n] = integerForm(kAcceptanceScale * std::exp(static_cast<float>(-n) * run.BETAJ));
}

int32_t uphillThreshold(float DELE, const RunState& run) {
  // NaN falls into the first branch and gives 0: never accepted.
  if (!(DELE >= 1.0f)) return integerForm(kAcceptanceScale * std::exp(-DELE * run.BETAJ));
  // With NNEIGH at 0, m is 1 and PTAB[1] is 0.
  const int32_t m = std::min(integerForm(DELE), std::clamp(run.NNEIGH, 1, 26));
  return run.PTAB[m];
}

}  // namespace mc
