/*
 * Averages grain size and successes over the replicas at each step, giving the CSV text and, for
 * the caller's later line fit, the mean size curve. Rows are matched by index, so all growth
 * records must have the first one's steps.
 */
#include "ensemble/ensembletables.h"
#include "ensemble/csvtext.h"

namespace mc {

std::string growthTable(std::span<const ReplicaData> replicas, std::vector<EnsembleGrowthPoint>& points) {
  std::string out = kGrowthHeader;
  out += '\n';
  const std::size_t steps = replicas.empty() ? 0 : replicas[0].growth.size();
  std::vector<double> davg(replicas.size()), succ(replicas.size());
  // Points left from an earlier call would otherwise precede the new curve.
  points.clear();
  for (std::size_t s = 0; s < steps; ++s) {
    for (std::size_t r = 0; r < replicas.size(); ++r) {
      davg[r] = replicas[r].growth[s].DAVG;
      succ[r] = replicas[r].growth[s].successes;
    }
    const MeanSe d = meanAndSe(davg), k = meanAndSe(succ);
    const int32_t step = replicas[0].growth[s].MCSTEP;
    points.push_back({step, d});
    out += std::to_string(step);
    out += ',';
    out += std::to_string(replicas.size());
    // This order must follow the columns of kGrowthHeader.
    for (double v : {d.mean, d.se, k.mean, k.se}) {
      out += ',';
      appendNumber(out, v);
    }
    out += '\n';
  }
  return out;
}

}  // namespace mc
