// A stand-in engine for tests of what reads a run's lattice (exports, views): it only
// shows the box of the execution's IQ, so a test sets sites in IQ and the readers see
// them at once. It never steps.
#pragma once

#include <stdexcept>

#include "engine/boxview.h"
#include "runner/program.h"

namespace mc::testing {

class IQEngine final : public Engine {
 public:
  explicit IQEngine(const Program& prog) : prog_(prog) {}
  void start(const RunParams&, RunState&, SeedPair) override {}
  void restore(const RunParams&, RunState&, const PlaneSource&, std::span<const SeedPair>) override {}
  void step(RunState&, SeedPair) override { throw std::logic_error("IQEngine does not step"); }
  void measureGrainSize(int32_t&, const RunParams&, float&, Files&) const override {}
  BoxView view() const override {
    return boxOf(prog_.IQ, prog_.params.NX, prog_.params.NY, prog_.params.NZ);
  }
  void copyTo(Lattice&) const override {}
  std::vector<SeedPair> generators() const override { return {}; }
  int threads() const override { return 1; }
  int64_t energy() const override { return 0; }

 private:
  const Program& prog_;
};

// Gives `prog` the stand-in engine.
inline void showIQ(Program& prog) { prog.engine = std::make_unique<IQEngine>(prog); }

}  // namespace mc::testing
