/*
 * Drives one lattice run step by step: the constructor plans the settings, then starts a new run
 * or resumes a checkpoint, and later calls work on the box the engine holds. step_ is the step
 * last made, and grains_ keeps the lattice analysed last, from which the next analysis tracks.
 * analysedStep_ links the two: grains() returns its stored result while it equals step_. save()
 * packs that lattice into the checkpoint, and resumeTracking() unpacks it into a new analysis.
 */
#include "python/simulation.h"

#include <cstring>
#include <type_traits>

#include "app/batchplan.h"
#include "model/memorymodel.h"
#include "platform/memory.h"
#include "checkpoint/checkpointfile.h"
#include "runner/checkpointing.h"
#include "runner/runstepper.h"

namespace mc::py {

std::string initialArrayProblem(const LatticeImage& image, const RunParams& record) {
  // The checks use a copy put through setIntegerForms, so the caller's record stays as it was.
  // Shapes are printed slowest index first: NX=4, NY=3, NZ=2 reads (2, 3, 4).
  RunParams p = record;
  setIntegerForms(p);
  auto shape = [](int32_t z, int32_t y, int32_t x) {
    return "(" + std::to_string(z) + ", " + std::to_string(y) + ", " + std::to_string(x) + ")";
  };
  if (image.NX != p.NX || image.NY != p.NY || image.NZ != p.NZ)
    return "initial: the array's shape " + shape(image.NZ, image.NY, image.NX) + " is not the box " +
           shape(p.NZ, p.NY, p.NX) + " that nz, ny, nx set";
  const std::string range = "1.." + std::to_string(p.NQ);
  if (image.lowest < 1)
    return "initial: the array holds orientation " + std::to_string(image.lowest) + ", where " + range +
           " (nq) are accepted";
  if (image.highest > p.NQ)
    return "initial: the array holds orientation " + std::to_string(image.highest) + ", above nq=" +
           std::to_string(p.NQ) + " (" + range + " are accepted)";
  return {};
}

Simulation::Simulation(const Options& options, std::shared_ptr<const LatticeImage> initial) {
  BatchRefusal refusal;
  std::optional<BatchPlan> plan = planBatch(options, PathMapper(options.root), refusal);
  if (!plan) throw SettingRefused(refusal.message);
  if (initial) {
    if (std::string e = initialArrayProblem(*initial, plan->record); !e.empty()) throw SettingRefused(e);
    plan->initial = std::move(initial);
  }
  // window_ and clock_ are declared before prog_, so they exist before the Program that is given
  // them and are destroyed after it.
  prog_ = std::make_unique<Program>(window_, clock_, options.root, plan->config.seed);
  prog_->config = plan->config;
  prog_->params = plan->record;  // the built-in table with the settings on top
  prog_->run = RunState{};
  prog_->team.resize(prog_->config.threads);
  prepareRun(*prog_);
  sizeRunTables(*prog_);
  // The crystal orientations and particles as a batch run draws them, or a checkpoint's.
  if (plan->restart)
    prog_->config.crystals = plan->restart->crystals;
  else
    drawCrystalSeed(*prog_);
  makeRunEngine(*prog_);
  if (!plan->restart) {
    prog_->initial = std::move(plan->initial);
    startNewRun(*prog_);
    return;
  }
  // The result files a batch run's checkpoint records stay as they are: this run
  // writes none.
  plan->restart->files.clear();
  prog_->restartFile = std::move(plan->restartFile);
  prog_->restartCells = plan->restartCells;
  try {
    resumeRun(*plan->restart, *prog_);
  } catch (const IoError& e) {
    throw SettingRefused(e.what());
  }
  // Has to be set before resumeTracking(), which compares the tracked step with it.
  step_ = plan->restart->MCSTEP;
  resumeTracking(*plan->restart);
}

void Simulation::resumeTracking(const Checkpoint& c) {
  if (c.trackedStep <= 0) return;
  GrainAnalysis& analysis = freshGrains(prog_->config.grainConnectivity);
  const RunParams& p = prog_->params;
  std::span<int32_t> box = analysis.input(p.NX, p.NY, p.NZ);
  // No stored cells means that the tracked lattice is the resumed box itself, so it is read from
  // the engine.
  if (c.trackedCells.empty()) {
    const BoxView v = view();
    const std::size_t plane = static_cast<std::size_t>(p.NX) * static_cast<std::size_t>(p.NY);
    // k counts planes from 1, the span from 0: with NX=4 and NY=3 a plane is 12 cells, and k=2
    // fills cells 12 to 23.
    for (int32_t k = 1; k <= p.NZ; ++k) v.plane(k, box.subspan(plane * static_cast<std::size_t>(k - 1), plane));
  } else {
    const uint8_t* b = c.trackedCells.data();
    for (int32_t& q : box) {
      uint32_t v = 0;
      // The lowest byte is stored first, so the loop runs from the last byte down: at width 2, hex
      // bytes 34 12 give 12, then 1234.
      for (int i = c.cells.width - 1; i >= 0; --i) v = (v << 8) | b[i];
      b += c.cells.width;
      q = static_cast<int32_t>(v);
    }
  }
  // A step beyond the budget leaves nothing to track from, as in a batch run.
  if (!analysis.analyse(c.trackedStep, prog_->config.boundary)) analysis.reset();
  else if (c.trackedStep == step_) analysedStep_ = step_;
}

// Replaces the old analysis, so tracking starts anew and references returned earlier by grains()
// no longer hold.
GrainAnalysis& Simulation::freshGrains(Connectivity c) {
  grains_ = std::make_unique<GrainAnalysis>(c, prog_->team);
  grains_->setMinVolume(prog_->config.grainMinVolume);
  grains_->setBudget(static_cast<std::size_t>(grainBudgetBytes(prog_->params, usableMemory().bytes)));
  analysedStep_ = -1;
  return *grains_;
}

void Simulation::save(const std::filesystem::path& path) {
  Checkpoint c = captureCheckpoint(*prog_, step_);
  // The grains analysed last, to be tracked from after a load as they would be here:
  // the box itself when it is still the one analysed, else that box from its labels.
  // Only those of the run's own connectivity, which the checkpoint records.
  const int32_t tracked = grains_ ? grains_->analysedStep() : 0;
  if (tracked > 0 && grains_->connectivity() == prog_->config.grainConnectivity) {
    c.trackedStep = tracked;
    // Equal steps alone do not prove the box unchanged: restoreBox() keeps step_ but sets
    // analysedStep_ to -1, and then the analysed cells have to be written out.
    if (analysedStep_ != step_ || tracked != step_) {
      const std::size_t sites = c.cells.count();
      c.trackedCells.resize(sites * c.cells.width);
      uint8_t* b = c.trackedCells.data();
      for (std::size_t n = 0; n < sites; ++n) {
        const auto q = static_cast<uint32_t>(grains_->analysedOrientation(n));
        // Lowest byte first, the order resumeTracking() reads: hex 1234 at width 2 becomes 34 12.
        for (int k = 0; k < c.cells.width; ++k) *b++ = static_cast<uint8_t>(q >> (8 * k));
      }
    }
  }
  writeCheckpointFile(path, encodeCheckpoint(c), path.string());
}

void Simulation::advance() {
  prog_->run.MCSTEP = step_ + 1;
  stepRun(*prog_);
  // Moving step_ on is enough to make grains() analyse again, while grains_ still holds the
  // earlier lattice to track from.
  step_ = prog_->run.MCSTEP;
}

void Simulation::copyBox(void* out) const {
  const BoxView v = view();
  v.visit([&](const auto& box) {
    using Cell = std::remove_const_t<std::remove_pointer_t<decltype(box.cells)>>;
    const std::size_t nx = static_cast<std::size_t>(v.NX);
    const std::size_t plane = nx * static_cast<std::size_t>(v.NY);
    // Each task writes one plane of its own, so the threads share no output cells: with planes of
    // 12 cells, n=2 copies k=3 to cells 24 to 35.
    prog_->team.run(v.NZ, [&](int32_t n) {
      const int32_t k = n + 1;
      Cell* o = static_cast<Cell*>(out) + plane * static_cast<std::size_t>(n);
      for (int32_t j = 1; j <= v.NY; ++j, o += nx) {
        // Box indices start at 1, so adding si once gives the cell i=1 of row j in plane k.
        const Cell* row = box.cells + box.origin + box.si + box.sj * j + box.sk * k;
        // Only with a stride of 1 do a row's cells lie side by side and can be copied as one
        // block.
        if (box.si == 1)
          std::memcpy(o, row, nx * sizeof(Cell));
        else
          for (std::size_t i = 0; i < nx; ++i) o[i] = row[box.si * static_cast<std::ptrdiff_t>(i)];
      }
    });
  });
}

void Simulation::restoreBox(std::span<const int32_t> cells) {
  const RunParams& p = prog_->params;
  const std::size_t planeSize = static_cast<std::size_t>(p.NX) * static_cast<std::size_t>(p.NY);
  Engine& engine = *prog_->engine;
  // Read before the restore and handed back to it, so that the random sequence carries on instead
  // of starting over.
  const std::vector<SeedPair> generators = engine.generators();
  engine.restore(p, prog_->run, [&](int32_t k, std::span<int32_t> plane) {
    std::memcpy(plane.data(), cells.data() + static_cast<std::size_t>(k - 1) * planeSize,
                planeSize * sizeof(int32_t));
  }, generators);
  // step_ does not change here, so without this grains() would return the analysis of the replaced
  // box.
  analysedStep_ = -1;
}

const GrainAnalysis& Simulation::grains(Connectivity c) {
  if (grains_ && grains_->connectivity() == c && analysedStep_ == step_) return *grains_;
  if (!grains_ || grains_->connectivity() != c) freshGrains(c);
  const RunParams& p = prog_->params;
  const BoxView v = view();
  std::span<int32_t> box = grains_->input(p.NX, p.NY, p.NZ);
  const std::size_t plane = static_cast<std::size_t>(p.NX) * static_cast<std::size_t>(p.NY);
  for (int32_t k = 1; k <= p.NZ; ++k) v.plane(k, box.subspan(plane * static_cast<std::size_t>(k - 1), plane));
  // The input has been overwritten by now, so the old result must not count as current if the
  // analysis or a later call throws; the step is set again only at the end.
  analysedStep_ = -1;
  if (!grains_->analyse(step_, prog_->config.boundary)) {
    const double mib = static_cast<double>(grains_->neededBytes()) / 1048576.0;
    // Comes after neededBytes() has been read for the message; the lattice to track from is given
    // up with it.
    grains_->reset();
    throw std::length_error("the grains of step " + std::to_string(step_) + " need about " +
                            std::to_string(static_cast<long long>(mib)) +
                            " MiB, more than the memory allowed them");
  }
  if (prog_->config.crystals.crystalline()) {
    // As the batch run's grain files measure it (the disorientations do not depend on MISPAR).
    if (!classes_) {
      // Kept in a member declared before classes_, which is built from it, so it is destroyed
      // after classes_.
      disorientations_ = makeCrystalWeights(prog_->config.crystals, p.NQ, 0.0f);
      classes_ = std::make_unique<DisorientationClasses>(*disorientations_);
    }
    grains_->setLowAngleFraction(lowAngleFraction(misorientationCounts(v, prog_->config.boundary, *classes_)));
  }
  analysedStep_ = step_;
  return *grains_;
}

}  // namespace mc::py
