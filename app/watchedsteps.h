// The run's steps and checkpoints told to the watch on the processes of a run under
// mpirun, so that a message about a process that vanished says where the run stood.
#pragma once

#include "mpi/rankwatch.h"
#include "runner/program.h"

namespace mc {

class WatchedSteps final : public RunObserver {
 public:
  explicit WatchedSteps(RankWatch& watch) : watch_(watch) {}
  void runStarted(const RunSnapshot& s) override { watch_.stepsDone(s.run.MCSTEP - 1); }
  void stepDone(const RunSnapshot&, int32_t MCSTEP) override { watch_.stepsDone(MCSTEP); }
  CellSource checkpointing(const RunSnapshot&, Checkpoint& c) override {
    watch_.checkpointTaken(c.MCSTEP);
    return {};
  }
  bool readsLatticeEveryStep() const override { return false; }

 private:
  RankWatch& watch_;
};

}  // namespace mc
