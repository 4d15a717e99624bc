#include "output/energylog.h"

#include "engine/bondweights.h"

namespace mc {

void EnergyLog::runStarted(const RunSnapshot& prog) {
  // A continued run keeps the rows before its checkpoint's step and writes that step's
  // row again from the restored lattice; a fresh one (step 0) starts with the header.
  const int32_t after = prog.run.MCSTEP;
  rows_.start(prog.paths.resolve(kEnergyFile, true), prog.paths.root(), kEnergyHeader, after > 0 ? after - 1 : -1);
  if (startRow_) rows_.write(after, energyText(prog.energy));
}

void EnergyLog::stepDone(const RunSnapshot& prog, int32_t MCSTEP) {
  if (rows_.open()) rows_.write(MCSTEP, energyText(prog.energy));
}

}  // namespace mc
