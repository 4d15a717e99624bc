// AVERAGES: the statistics of one output step. Has the six plane sections analysed,
// tallies their D/Davg ratios and numbers of sides, and appends the means over the six
// sections to the perimeter, grain size distribution and number-of-sides files.
#pragma once

#include <array>
#include <cstdint>

#include "app/runparams.h"
#include "platform/files.h"
#include "platform/textwindow.h"
#include "statistics/averagesides.h"
#include "topology/topology.h"

namespace mc {

struct AnalysisTables {
  TopologyTables topology;
  AveragesidesTables sides;
  std::array<float, 10000> DRATIO{};
  std::array<float, 17> GSFREQ{};
  std::array<float, 17> table{};
  std::array<float, 14> SDFREQ{};
  std::array<float, 14> SLABEL{};
  float PERSUM = 0.0f;
};

struct AnalysisIO {
  RunParams& params;
  Files& files;
  TextWindow& window;
};

void AVERAGES(int32_t& MCSTEP, int32_t& NSTART, float DAVG, AnalysisIO& io, AnalysisTables& t);

}  // namespace mc
