#include "model/reducedtemperature.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "model/derived.h"

namespace mc {

namespace {

float betajAt(float TEMPK, const RunParams& p) {
  RunParams probe = p;
  probe.param(kTEMPK) = TEMPK;
  return reducedBondEnergy(bondEnergy(probe), probe);
}

}  // namespace

double reducedTemperature(const RunParams& p) {
  return 1.0 / static_cast<double>(reducedBondEnergy(bondEnergy(p), p));
}

std::optional<float> tempkForReducedTemperature(double kT, const RunParams& p) {
  if (!std::isfinite(kT) || !(kT > 0.0)) return std::nullopt;
  const float EBOND = bondEnergy(p);
  if (!std::isfinite(EBOND) || !(EBOND > 0.0f)) return std::nullopt;
  const double ideal = static_cast<double>(EBOND) * kT / static_cast<double>(BOLTZ);
  const float start = static_cast<float>(ideal);
  if (!std::isfinite(start) || !(start >= std::numeric_limits<float>::min())) return std::nullopt;
  // Two roundings (the product, then the quotient) lie between TEMPK and BETAJ, so
  // the nearest TEMPK need not give the nearest BETAJ: a few neighbours either side
  // are tried, in float arithmetic exactly as the run does it.
  const double wanted = 1.0 / kT;
  constexpr int kReach = 16;
  float T = start;
  for (int k = 0; k < kReach; ++k) T = std::nextafter(T, 0.0f);
  // Where no BETAJ comes out finite (a product below the floats), the nearest TEMPK
  // stands, for the run's checks to refuse with their own words.
  std::optional<float> best;
  double bestMiss = 0, bestOff = 0;
  for (int k = -kReach; k <= kReach; ++k, T = std::nextafter(T, std::numeric_limits<float>::infinity())) {
    if (!(T >= std::numeric_limits<float>::min()) || !std::isfinite(T)) continue;
    const float BETAJ = betajAt(T, p);
    if (!std::isfinite(BETAJ) || !(BETAJ > 0.0f)) continue;
    const double miss = std::fabs(static_cast<double>(BETAJ) - wanted);
    const double off = std::fabs(static_cast<double>(T) - ideal);
    if (!best || miss < bestMiss || (miss == bestMiss && off < bestOff)) {
      best = T;
      bestMiss = miss;
      bestOff = off;
    }
  }
  return best ? best : start;
}

std::string reducedTemperatureText(double kT) {
  char buf[40];
  const auto r = std::to_chars(buf, buf + sizeof buf, kT, std::chars_format::general, 4);
  return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("nan");
}

}  // namespace mc
