// The successful reorientations of every step of a headless run, in ROOT/successes.csv
// (header line "step,successes"), for the ensemble statistics: the run's report shows
// only the running count before each step. Written with one buffered stream, flushed
// when the run ends; a file that cannot be written raises IoError naming it. A run that
// goes on from a checkpoint keeps the rows of the steps up to it and appends the rest.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "output/steprowfile.h"
#include "runner/program.h"

namespace mc {

class SuccessLog : public RunObserver {
 public:
  explicit SuccessLog(std::filesystem::path file) : path_(std::move(file)) {}

  void runStarted(const RunSnapshot& prog) override;
  void stepDone(const RunSnapshot& prog, int32_t MCSTEP) override;
  void runFinished(const RunSnapshot&) override { rows_.close(); }
  // Keeps what was written; the run's own fault is the one reported.
  void runAborted(const RunSnapshot&) override { rows_.abandon(); }
  bool readsLatticeEveryStep() const override { return false; }

 private:
  std::filesystem::path path_;
  StepRowFile rows_;
  int64_t before_ = 0;
};

}  // namespace mc
