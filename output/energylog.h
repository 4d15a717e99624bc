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
  ~EnergyLog() override;
  EnergyLog(const EnergyLog&) = delete;
  EnergyLog& operator=(const EnergyLog&) = delete;

  void runStarted(const RunSnapshot& prog) override;
  void stepDone(const RunSnapshot& prog, int32_t MCSTEP) override;
  void runFinished(const RunSnapshot&) override { close(); }
  void runAborted(const RunSnapshot&) override;
  bool readsLatticeEveryStep() const override { return false; }

 private:
  void write(int32_t step, int64_t energy);
  void close();
  [[noreturn]] void fail() const;
  std::filesystem::path path_;
  std::FILE* file_ = nullptr;
  bool startRow_ = true;
};

}  // namespace mc
