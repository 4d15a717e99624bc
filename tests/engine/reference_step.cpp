/*
 * Runs Metropolis attempts one after another on a shared lattice, so each sees the changes
 * accepted before it. An attempt draws a site, rebuilds the neighbour list in run, takes a
 * neighbour's orientation as candidate and compares the two energies. The order of the draws fixes
 * the result, and a downhill move takes one fewer than an uphill one.
 */
#include "engine/reference_step.h"

#include <cmath>
#include <cstdlib>

namespace mc::testing {

namespace {

void clampedList(int32_t i, int32_t j, int32_t k, const RunParams& p, RunState& run) {
  int n = 0;
  for (int di = -1; di <= 1; ++di)
    for (int dj = -1; dj <= 1; ++dj)
      for (int dk = -1; dk <= 1; ++dk) {
        if (di == 0 && dj == 0 && dk == 0) continue;
        ++n;
        int32_t a = i + di, b = j + dj, c = k + dk;
        // Past a face the index folds back, so a face site can list itself or another site twice.
        if (a < 1) a = 1;
        if (a > p.NX) a = p.NX;
        if (b < 1) b = 1;
        if (b > p.NY) b = p.NY;
        if (c < 1) c = 1;
        if (c > p.NZ) c = p.NZ;
        run.NBI[n] = a;
        run.NBJ[n] = b;
        run.NBK[n] = c;
      }
}

float weight(int32_t a, int32_t b, const RunState& run) {
  float theta = static_cast<float>(std::abs(a - b)) * run.DTHETA;
  // The shorter way round: at 7.5 degrees a step, 1 and 48 are 352.5 apart, hence 7.5.
  if (theta > 180.0f) theta = 360.0f - theta;
  if (run.MISPAR < 0.0001f) return 1.0f;
  // Needs a and b unlike, as log(0) has no finite value; half of MISPAR weighs about 0.847.
  if (theta < run.MISPAR) {
    float x = theta / run.MISPAR;
    return x * (1.0f - std::log(x));
  }
  return 1.0f;
}

float energy(const Lattice& IQ, int32_t q, const RunState& run, const ReferenceWeight& w) {
  float e = 0.0f;
  for (int n = 1; n <= run.NNEIGH; ++n) {
    int32_t qn = IQ(run.NBI[n], run.NBJ[n], run.NBK[n]);
    if (qn != q) e += w ? w(q, qn) : weight(q, qn, run);
  }
  return e;
}

}  // namespace

int64_t referenceStep(const RunParams& p, RunState& run, Lecuyer& rng, Lattice& IQ,
                      const ReferenceWeight& w, bool particles) {
  int64_t accepted = 0;
  for (int32_t a = 0; a < run.NSITES; ++a) {
    float r1 = rng.uniform(), r2 = rng.uniform(), r3 = rng.uniform();
    int32_t i = static_cast<int32_t>(static_cast<float>(p.NX) * r1 + 1.0f);
    int32_t j = static_cast<int32_t>(static_cast<float>(p.NY) * r2 + 1.0f);
    int32_t k = static_cast<int32_t>(static_cast<float>(p.NZ) * r3 + 1.0f);
    clampedList(i, j, k, p, run);
    int32_t q0 = IQ(i, j, k);
    float EOLD = energy(IQ, q0, run, w);
    float r = rng.uniform();
    // The factor keeps n within NNEIGH: with 26, even r = 1 gives 26.99997, cut to 26.
    int32_t n = static_cast<int32_t>(static_cast<float>(run.NNEIGH) * r * 0.999999f + 1.0f);
    int32_t qc = IQ(run.NBI[n], run.NBJ[n], run.NBK[n]);
    if (particles && (q0 == 0 || qc == 0)) {
      rng.uniform();
      continue;
    }
    float ENEW = energy(IQ, qc, run, w);
    float DELE = ENEW - EOLD;
    bool accept;
    // A candidate equal to q0 changes nothing, yet lands here and counts as accepted.
    if (DELE <= 0.0f) {
      accept = true;
    } else {
      int32_t PTAB[27] = {};
      for (int m = 1; m <= run.NNEIGH; ++m)
        PTAB[m] = integerForm(2147483647.0f * std::exp(static_cast<float>(-m) * run.BETAJ));
      int32_t s = static_cast<int32_t>(2147483647.0f * rng.uniform() + 1.0f);
      int32_t threshold;
      // PTAB[0] stays 0, so a rise below one needs its own exponential.
      if (DELE >= 1.0f)
        threshold = PTAB[integerForm(DELE)];
      else
        threshold = integerForm(2147483647.0f * std::exp(-DELE * run.BETAJ));
      accept = s <= threshold;
    }
    if (accept) {
      IQ(i, j, k) = qc;
      ++accepted;
    }
  }
  return accepted;
}

}  // namespace mc::testing
