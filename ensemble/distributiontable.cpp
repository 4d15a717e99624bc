/*
 * Writes the distributions in long form, one row per output step, quantity and class, each
 * averaged over the replicas. Steps come from the first replica and the others are read at the
 * same position, so their outputs must match.
 */
#include <cstdio>

#include "ensemble/ensembletables.h"
#include "ensemble/csvtext.h"

namespace mc {

std::string distributionTable(std::span<const ReplicaData> replicas) {
  std::string out = kDistributionsHeader;
  out += '\n';
  if (replicas.empty()) return out;
  const std::string count = std::to_string(replicas.size());
  // One buffer serves all rows; each row overwrites every element before averaging.
  std::vector<double> v(replicas.size());
  auto row = [&](int32_t step, const char* quantity, const std::string& cls, auto value) {
    for (std::size_t r = 0; r < replicas.size(); ++r) v[r] = value(replicas[r]);
    const MeanSe m = meanAndSe(v);
    out += std::to_string(step) + ',' + quantity + ',' + cls + ',' + count + ',';
    appendNumber(out, m.mean);
    out += ',';
    appendNumber(out, m.se);
    out += '\n';
  };
  for (std::size_t o = 0; o < replicas[0].outputs.size(); ++o) {
    const int32_t step = replicas[0].outputs[o].MCSTEP;
    for (std::size_t j = 0; j < 17; ++j) {
      char label[16];
      // Labels run from 0.2 at j = 0 to 3.4 at j = 16.
      std::snprintf(label, sizeof label, "%.1f", 0.2 * static_cast<double>(j + 1));
      row(step, "d_over_davg", label, [&](const ReplicaData& r) { return r.outputs[o].sizeFreq[j]; });
    }
    for (std::size_t j = 0; j < 14; ++j)
      row(step, "sides", std::to_string(j), [&](const ReplicaData& r) { return r.outputs[o].sideFreq[j]; });
    // Perimeter has no classes, so its class field stays empty but keeps its comma.
    row(step, "perimeter", "", [&](const ReplicaData& r) { return r.outputs[o].perimeter; });
  }
  return out;
}

}  // namespace mc
