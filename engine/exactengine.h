// The exact engine: the classic sequential step, every attempt in the generator's
// order, on its padded copy of the lattice (engine/mcstep.h); bit for bit the reference
// step for any seed. Its run starts in IQ, as the classic initial structure is drawn.
#pragma once

#include <memory>

#include "engine/engine.h"
#include "engine/mcstep.h"

namespace mc {

class ExactEngine final : public Engine {
 public:
  // `IQ` receives the initial structure (and a restored box) before the step copies it.
  explicit ExactEngine(Lattice& IQ) : IQ_(IQ), t_(std::make_unique<StepTables>()) {}
  void start(const RunParams& p, RunState& run, SeedPair first) override;
  void restore(const RunParams& p, RunState& run, const PlaneSource& planes,
               std::span<const SeedPair> generators) override;
  void step(RunState& run, SeedPair seed) override;
  void measureGrainSize(int32_t& MCSTEP, const RunParams& p, float& DAVG, Files& files) const override;
  BoxView view() const override;
  void copyTo(Lattice& IQ) const override { storeStep(*t_, IQ); }
  std::vector<SeedPair> generators() const override { return {rng_.state()}; }
  int threads() const override { return 1; }
  int64_t energy() const override { return t_->energy; }

 private:
  Lattice& IQ_;
  Lecuyer rng_;
  std::unique_ptr<StepTables> t_;
};

}  // namespace mc
