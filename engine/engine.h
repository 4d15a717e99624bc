// One simulation engine behind the run layer: it makes a run's lattice (drawn at
// random, or restored from a checkpoint's cells), steps it, measures its mean grain
// size and shows it read-only. The run layer holds an Engine and never asks which one
// it is; between steps the engine's lattice is the run's lattice.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "engine/lattice.h"
#include "engine/boxview.h"
#include "engine/runstate.h"
#include "model/runparams.h"
#include "platform/files.h"
#include "platform/random.h"

namespace mc {

// The box's sites of plane k (1..NZ), i fastest then j, NX x NY of them, written into
// `plane`; a fault is thrown from here and ends the restore.
using PlaneSource = std::function<void(int32_t k, std::span<int32_t> plane)>;

class Engine {
 public:
  virtual ~Engine() = default;
  // A new run after runStartDerive: the run's counters and the random initial
  // structure drawn from `first` (the seeder's pair of step 0).
  virtual void start(const RunParams& p, RunState& run, SeedPair first) = 0;
  // A continued run after runStartDerive and runStartCounters: the box from `planes`
  // and the generators' states as the checkpoint holds them (see generators()).
  virtual void restore(const RunParams& p, RunState& run, const PlaneSource& planes,
                       std::span<const SeedPair> generators) = 0;
  // One Monte Carlo step from the seeder's pair of the step; adds the counted attempts
  // to run.NSUCC.
  virtual void step(RunState& run, SeedPair seed) = 0;
  // GRNSIZ on the lattice as the engine holds it.
  virtual void measureGrainSize(int32_t& MCSTEP, const RunParams& p, float& DAVG, Files& files) const = 0;
  // The box, read-only, valid while the engine lives and until its next step.
  virtual BoxView view() const = 0;
  // The box written into IQ (sides of at most 100).
  virtual void copyTo(Lattice& IQ) const = 0;
  // What a checkpoint must keep of the random state carried from one step to the next.
  virtual std::vector<SeedPair> generators() const = 0;
  // The threads the engine steps on.
  virtual int threads() const = 0;
  // The boundary energy of the box in units of kEnergyUnit (engine/bondweights.h):
  // counted outright at start and restore, kept by every step, equal to a full recount
  // (engine/boundaryenergy.h) between steps.
  virtual int64_t energy() const = 0;
};

}  // namespace mc
