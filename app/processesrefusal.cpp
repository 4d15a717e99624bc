#include "app/processesrefusal.h"

#include <stdexcept>

#ifdef MCGRAIN_MPI
#include "mpi/rankgrid.h"
#endif

namespace mc {

std::string processesRefusal(const BatchPlan& plan, int processes) {
  if (processes <= 1) return "";
  const std::string on = "on " + std::to_string(processes) + " MPI processes ";
  if (plan.initial) return on + "a run cannot start from a lattice file (--initial) yet";
  if (!plan.analyse.empty()) return on + "lattice files cannot be analysed (--analyse) yet";
#ifdef MCGRAIN_MPI
  const RunConfig& c = plan.config;
  try {
    const RunParams& r = plan.record;
    chooseRankGrid(makeBlockLayout(integerForm(r.param(kNX)), integerForm(r.param(kNY)), integerForm(r.param(kNZ)),
                                   c.blockSide > 0 ? c.blockSide : kBlockSide),
                   processes);
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
#endif
  return "";
}

}  // namespace mc
