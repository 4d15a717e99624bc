#include "statistics/averages.h"
namespace mc {
void AVERAGES(int32_t& MCSTEP, int32_t& NSTART, float, AnalysisIO&, AnalysisTables&) { NSTART = MCSTEP + 1; }
}  // namespace mc
