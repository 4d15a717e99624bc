// The progress of a single headless run on standard error, for a person at a terminal
// or a scheduler's log: on a terminal one line (step, rate, time left) rewritten after
// every step and erased when the run ends; elsewhere a line at most once a minute (step,
// elapsed and time left). It only reads the step counts, so no result changes with it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "runner/program.h"

namespace mc {

// "1:02:03" for a number of seconds (negative counts as zero).
std::string clockText(double seconds);

class ProgressLine final : public RunObserver {
 public:
  using Seconds = std::function<double()>;               // a steady clock, in seconds
  using Sink = std::function<void(std::string_view)>;    // takes bytes for standard error
  static constexpr double kLogInterval = 60.0;           // seconds between lines off a terminal

  // `terminal`: standard error is a terminal (the line is redrawn in place).
  ProgressLine(bool terminal, Sink sink, Seconds now);
  // Standard error, and whether it is a terminal, with the steady clock.
  static std::unique_ptr<ProgressLine> toStandardError();

  bool readsLatticeEveryStep() const override { return false; }
  void runStarted(const RunSnapshot&) override;
  void stepDone(const RunSnapshot& s, int32_t MCSTEP) override;
  void runFinished(const RunSnapshot&) override { erase(); }
  void runAborted(const RunSnapshot&) override { erase(); }

  // Takes the line off the terminal (before a report line goes to the same terminal,
  // say); the next step draws it again. Nothing when it is not shown.
  void erase();

 private:
  bool terminal_;
  Sink sink_;
  Seconds now_;
  std::mutex mutex_;
  bool shown_ = false;
  double start_ = 0, lastLog_ = 0;
  int64_t stepsDone_ = 0;  // steps made by this process (a continued run counts its own)
};

}  // namespace mc
