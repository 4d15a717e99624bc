// The engine of a run under mpirun, on process 0: an Engine whose lattice is shared by
// all processes (MpiEngine), the others following its commands (mpi/followrun.h). The
// mean grain size is measured on the shares; the boundary energy is counted once at
// start from the gathered box and then kept by the steps' summed changes; the whole box
// is gathered to process 0 only when the run reads it (copyTo, or view when the run
// says the box is read now), at most once per step. A restored run's box is read whole
// on process 0 and scattered. Invariant: counts, energy and every box read are those of
// the one-process parallel engine.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <mpi.h>

#include "engine/engine.h"
#include "mpi/mpiengine.h"
#include "mpi/runcommand.h"

namespace mc {

class MpiRunEngine final : public Engine {
 public:
  MpiRunEngine(MPI_Comm world, const ParallelSettings& s) : world_(world), settings_(s), engine_(world) {}
  ~MpiRunEngine() override;
  MpiRunEngine(const MpiRunEngine&) = delete;
  MpiRunEngine& operator=(const MpiRunEngine&) = delete;

  void start(const RunParams& p, RunState& run, SeedPair first) override;
  // The box read from `planes` whole on process 0 and scattered to the processes (the
  // simple form: process 0 holds the whole box once, as a gather does); the parallel
  // engine carries no generators.
  void restore(const RunParams& p, RunState& run, const PlaneSource& planes,
               std::span<const SeedPair> generators) override;
  void step(RunState& run, SeedPair seed) override;
  void measureGrainSize(int32_t& MCSTEP, const RunParams& p, float& DAVG, Files& files) const override;
  BoxView view() const override;
  void copyTo(Lattice& IQ) const override;
  std::vector<SeedPair> generators() const override { return {}; }
  // view() gathers a changed box only when `wanted()` says the box is read now (an
  // output step, an observer that reads every step); otherwise it shows the box as last
  // gathered, to readers that do not read it. Without it, every view() after a step
  // gathers.
  void gatherWhen(std::function<bool()> wanted) { wanted_ = std::move(wanted); }
  // Process 0 steps on `team` (sized by the settings at start) in place of its own.
  void shareTeam(ThreadTeam& team) { engine_.shareTeam(team); }
  // The crystal model of the runs that follow, for every process (mpi/mpiengine.h).
  void useCrystals(const CrystalSettings& c) {
    crystals_ = c;
    engine_.useCrystals(c);
  }
  int threads() const override { return settings_.threads; }
  int64_t energy() const override { return energy_; }

 private:
  // The whole box on process 0, gathered when the box changed since the last gather.
  const std::vector<int32_t>& box() const;
  void command(RunCommand c) const { broadcastCommand(c, world_); }
  void command(RunCommandKind k) const { command(commandOf(k)); }
  // The command that starts the others' shares of a run of `p` (kStart or kRestore).
  RunCommand startCommand(RunCommandKind k, const RunParams& p, const RunState& run) const;
  // Sends that command (with the seed pair a start fills from) and marks a share of a
  // box of `p` begun, not yet ready.
  RunCommand beginShare(RunCommandKind k, const RunParams& p, const RunState& run, SeedPair seed);
  // The energy counted outright from the box as gathered.
  void countEnergy();

  MPI_Comm world_;
  ParallelSettings settings_;
  CrystalSettings crystals_;
  // Process 0's share; mutable because gathering and measuring are collective calls
  // that a const reader of the run starts.
  mutable MpiEngine engine_;
  bool started_ = false;  // the others were told to start
  bool ready_ = false;    // and the start succeeded
  int32_t NX_ = 0, NY_ = 0, NZ_ = 0;
  int64_t energy_ = 0;
  std::function<bool()> wanted_;
  mutable std::vector<int32_t> box_;
  mutable bool boxCurrent_ = false;
};

// Process 0 at the end of the program: the other processes return `status` from
// followRun.
void endRun(MPI_Comm world, int status);

}  // namespace mc
