// One run driven step by step from Python: planned and checked as the headless command
// line plans a run (the built-in table with the settings on top), started and stepped
// through the run layer's stepping driver, so that after N steps its lattice is the one
// a batch run with the same settings and seed holds after step N. Writes no result
// files (a checkpoint only when asked to).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>

#include "app/options.h"
#include "grains/grainanalysis.h"
#include "input/latticeimage.h"
#include "output/misorientationcounts.h"
#include "platform/clock.h"
#include "platform/textwindow.h"
#include "runner/program.h"

namespace mc::py {

// A value the command line would refuse; the message is the command line's line.
class SettingRefused : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// Why a lattice given as an array cannot start a run of `record` (its box and NQ),
// worded for the keyword `initial`; "" when it can.
std::string initialArrayProblem(const LatticeImage& image, const RunParams& record);

class Simulation {
 public:
  // Plans the run as `mcgrain --batch` with `options` would and starts it (the initial
  // structure drawn, no step made); with options.initial or `initial` (a lattice given
  // as an array, whose box the options set), from that lattice as --initial starts;
  // with options.restart, continues that checkpoint (its record, engine, boundary and
  // seed) without touching the result files it records. Throws SettingRefused.
  explicit Simulation(const Options& options, std::shared_ptr<const LatticeImage> initial = nullptr);
  Simulation(const Simulation&) = delete;
  Simulation& operator=(const Simulation&) = delete;

  // One Monte Carlo step. Not to be called from two threads at once.
  void advance();
  int32_t step() const { return step_; }
  int64_t successes() const { return prog_->run.NSUCC; }
  // The boundary energy of the box now, in units of kEnergyUnit (engine/bondweights.h).
  int64_t energy() const { return prog_->engine->energy(); }
  const RunParams& params() const { return prog_->params; }
  const RunConfig& config() const { return prog_->config; }
  // The box as the engine holds it, valid until the next step or set.
  BoxView view() const { return prog_->engine->view(); }
  // The box copied into `out`: NX NY NZ cells of the view's width, i fastest, then j,
  // then k; the planes shared out over the run's thread team.
  void copyBox(void* out) const;
  // The box replaced by `cells` (NX NY NZ values 1..NQ, i fastest, then j, then k); the
  // counters and the random state go on. The caller has checked the values.
  void restoreBox(std::span<const int32_t> cells);
  // The 3-D grains of the box now, analysed as the batch run's output step of this
  // step would be (tracked from the last box analysed, as from the last output step),
  // with `c` joining sites; once per step and connectivity. Throws std::length_error
  // when the grains would need more memory than the run's grain budget.
  const GrainAnalysis& grains(Connectivity c);

  // Writes the state after the last step as a checkpoint file at `path` (aside, then
  // renamed over it), which a Simulation or `mcgrain --batch --restart` continues, with
  // the grains analysed last (of the run's connectivity) as the ones to track from.
  // Throws IoError.
  void save(const std::filesystem::path& path);

  // Set while a call works on the run without holding the interpreter lock, so that a
  // call from another thread is refused instead of racing it.
  bool busy = false;

 private:
  // Discards the lines a run would show; the module reports through its own values.
  class QuietWindow final : public TextWindow {
   public:
    void writeLine(std::string_view) override {}
    void clear() override {}
  };
  // The grain analysis primed with the tracked lattice of a checkpoint, so that the
  // next grains() tracks from that step as the continued batch run does.
  void resumeTracking(const Checkpoint& c);
  // A new grain analysis with the run's minimum volume and budget: nothing analysed.
  GrainAnalysis& freshGrains(Connectivity c);
  QuietWindow window_;
  SystemClock clock_;
  std::unique_ptr<Program> prog_;
  int32_t step_ = 0;
  std::unique_ptr<GrainAnalysis> grains_;
  // With crystal orientations, the disorientation class of each orientation pair, for
  // the summary's low-angle fraction; made at the first analysis.
  std::shared_ptr<const CrystalWeights> disorientations_;
  std::unique_ptr<DisorientationClasses> classes_;
  int32_t analysedStep_ = -1;  // the step grains_ holds; -1: none since the last change
};

}  // namespace mc::py
