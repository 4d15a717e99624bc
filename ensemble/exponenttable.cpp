/*
 * Writes one row per replica and a closing ensemble row, all with the same fit window. Fits are
 * matched to replicas by index, so both spans need the same order and length.
 */
#include "ensemble/ensembletables.h"
#include "ensemble/csvtext.h"

namespace mc {

namespace {

// The seed is passed as text so that an unseeded run leaves the field empty, while seed 0 still
// prints.
void appendRow(std::string& out, std::string_view name, const std::string& seed, double n,
               double se, FitWindow w) {
  appendField(out, name);
  out += ',';
  out += seed;
  out += ',';
  appendNumber(out, n);
  out += ',';
  appendNumber(out, se);
  out += ',' + std::to_string(w.first) + ',' + std::to_string(w.last) + '\n';
}

}  // namespace

std::string exponentTable(std::span<const ReplicaData> replicas, std::span<const ExponentFit> fits,
                          const MeanSe& n, FitWindow window) {
  std::string out = kExponentHeader;
  out += '\n';
  for (std::size_t r = 0; r < replicas.size(); ++r)
    appendRow(out, replicas[r].label.empty() ? replicas[r].name : replicas[r].label, replicas[r].seed ? std::to_string(*replicas[r].seed) : "",
              fits[r].n, fits[r].se, window);
  // This row's error measures the spread between replicas, unlike the rows above, whose errors
  // come from their own line fits.
  appendRow(out, "ensemble", "", n.mean, n.se, window);
  return out;
}

}  // namespace mc
