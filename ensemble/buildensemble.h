// The ensemble statistics of a set of replicas, as the texts of the CSV files of the
// folder "ensemble" and the figures the growth picture needs. Works on tables in
// memory only. Refuses (an error text, no files) when the replicas do not cover the
// same steps and classes, or when the fit window holds too few steps.
// Invariant: the same replicas in the same order give the same texts, byte for byte.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ensemble/ensembletables.h"
#include "ensemble/exponentfit.h"
#include "ensemble/meanse.h"
#include "ensemble/replicadata.h"

namespace mc {

struct Ensemble {
  // File name in the folder "ensemble" and its whole text, header line first.
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<EnsembleGrowthPoint> growth;
  MeanSe n;           // the growth exponent over the replicas
  double logC = 0.0;  // of the line with slope n.mean through the mean curve's window
  FitWindow window;
  int32_t replicas = 0;
};

// The window defaults to the later half of the steps.
std::variant<Ensemble, std::string> buildEnsemble(std::span<const ReplicaData> replicas,
                                                  std::optional<FitWindow> window = std::nullopt);

}  // namespace mc
