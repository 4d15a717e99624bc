// The table writers behind buildEnsemble, one per file of the folder "ensemble", with
// the header lines of those files and the points of the mean growth curve. Each writer
// takes replicas already checked to share their steps, classes and grain-table keys.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "ensemble/exponentfit.h"
#include "ensemble/meanse.h"
#include "ensemble/replicadata.h"

namespace mc {

inline constexpr const char* kGrowthHeader = "step,replicas,davg_mean,davg_se,success_mean,success_se";
inline constexpr const char* kExponentHeader = "replica,seed,n,n_se,fit_first,fit_last";
inline constexpr const char* kDistributionsHeader = "step,quantity,class,replicas,mean,se";

struct EnsembleGrowthPoint {
  int32_t MCSTEP = 0;
  MeanSe davg;
};

// growth.csv; also fills `points` with the mean curve.
std::string growthTable(std::span<const ReplicaData> replicas, std::vector<EnsembleGrowthPoint>& points);

// exponent.csv from the per-replica fits (in replica order) and their mean.
std::string exponentTable(std::span<const ReplicaData> replicas, std::span<const ExponentFit> fits,
                          const MeanSe& n, FitWindow window);

// distributions.csv: D/Davg, number of sides and perimeter per output step.
std::string distributionTable(std::span<const ReplicaData> replicas);

// grains_summary.csv: every column of the replicas' grain summary, by step.
std::string grainSummaryTable(std::span<const ReplicaData> replicas);

// grains_distributions.csv: every value column of the grain distribution files, by
// step and row key.
std::string grainDistributionTable(std::span<const ReplicaData> replicas);

}  // namespace mc
