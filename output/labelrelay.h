// How the labels of an output step's 3-D grain analysis reach the lattice exports,
// which write them beside the orientations without a copy of the lattice of their own.
// The grain export hears of an output step before the lattice exports, copies the box
// into its analysis and announces that analysis here before posting the job that
// labels it. A lattice export then posts its own job, which the team's helper runs
// after the labelling job, reading the labels and each grain's orientation, and leaves
// its future here; the grain export waits for those futures before its analysis takes
// the next box or goes. Invariant: while a reader's job may run, the analysis it reads
// is left alone.
#pragma once

#include <atomic>
#include <cstdint>
#include <future>
#include <mutex>
#include <vector>

#include "grains/grainanalysis.h"

namespace mc {

class LabelRelay {
 public:
  // The grain export, on the run's thread: `analysis` labels output step `step` in the
  // job posted next.
  void announce(int32_t step, const GrainAnalysis* analysis) {
    std::lock_guard lock(m_);
    step_ = step;
    analysis_ = analysis;
    made_.store(false);
  }
  // The grain export's job, once the labels of the announced step are made.
  void labelsMade() { made_.store(true); }
  // A lattice export, on the run's thread: the analysis labelling `step`, or nothing.
  const GrainAnalysis* analysisOf(int32_t step) const {
    std::lock_guard lock(m_);
    return step_ == step ? analysis_ : nullptr;
  }
  // In a reader's job: whether the labelling job made the labels (it may have failed).
  bool made() const { return made_.load(); }
  // A lattice export: its job that reads the announced labels.
  void reading(std::shared_future<void> job) {
    std::lock_guard lock(m_);
    readers_.push_back(std::move(job));
  }
  // The grain export: waits for every reader posted so far (their failures are theirs
  // to report) and forgets the announced step.
  void waitForReaders() {
    std::vector<std::shared_future<void>> readers;
    {
      std::lock_guard lock(m_);
      readers.swap(readers_);
      analysis_ = nullptr;
      step_ = -1;
    }
    for (const auto& r : readers)
      if (r.valid()) r.wait();
  }

 private:
  mutable std::mutex m_;
  int32_t step_ = -1;
  const GrainAnalysis* analysis_ = nullptr;
  std::atomic<bool> made_{false};
  std::vector<std::shared_future<void>> readers_;
};

}  // namespace mc
