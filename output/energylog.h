// The boundary energy after every step of a recorded run (batch, research), in
// MC/energy.csv: the header line "step,energy", then one row per step, the first for
// step 0 (the structure the run starts from), the energy in J written exactly
// (energyText). One buffered stream, each row flushed as it is written; a file that
// cannot be written raises IoError naming it. A run that goes on from a checkpoint
// keeps the rows before the checkpoint's step and writes that step's row from the
// restored lattice, then the rest.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "output/steprowfile.h"
#include "runner/program.h"

namespace mc {

inline constexpr std::string_view kEnergyFile = "c:\\MC\\energy.csv";
inline constexpr const char* kEnergyHeader = "step,energy";

class EnergyLog : public RunObserver {
 public:
  EnergyLog() = default;
  // startRow false: no row for the structure the run starts from (an analysis of
  // lattice files, whose rows are the files' own steps).
  explicit EnergyLog(bool startRow) : startRow_(startRow) {}

  void runStarted(const RunSnapshot& prog) override;
  void stepDone(const RunSnapshot& prog, int32_t MCSTEP) override;
  void runFinished(const RunSnapshot&) override { rows_.close(); }
  // Keeps what was written; the run's own fault is the one reported.
  void runAborted(const RunSnapshot&) override { rows_.abandon(); }
  bool readsLatticeEveryStep() const override { return false; }

 private:
  StepRowFile rows_;
  bool startRow_ = true;
};

}  // namespace mc
