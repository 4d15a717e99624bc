// The successful reorientations of every step of a headless run, in ROOT/successes.csv
// (header line "step,successes"), for the ensemble statistics: the run's report shows
// only the running count before each step. Written with one buffered stream, flushed
// when the run ends; a file that cannot be written raises IoError naming it. A run that
// goes on from a checkpoint keeps the rows of the steps up to it and appends the rest.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "runner/program.h"

namespace mc {

class SuccessLog : public RunObserver {
 public:
  explicit SuccessLog(std::filesystem::path file) : path_(std::move(file)) {}
  ~SuccessLog() override;
  SuccessLog(const SuccessLog&) = delete;
  SuccessLog& operator=(const SuccessLog&) = delete;

  void runStarted(const RunSnapshot& prog) override;
  void stepDone(const RunSnapshot& prog, int32_t MCSTEP) override;
  void runFinished(const RunSnapshot&) override { close(); }
  void runAborted(const RunSnapshot&) override;
  bool readsLatticeEveryStep() const override { return false; }

 private:
  void close();
  [[noreturn]] void fail() const;
  std::filesystem::path path_;
  std::FILE* file_ = nullptr;
  int64_t before_ = 0;
};

}  // namespace mc
