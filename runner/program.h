// One execution of the program: the run parameter record, the connected files, the
// lattice, the random generator and every fixed table the routines use. Routines take
// the parts they need by reference; nothing lives in globals, so two executions can
// exist side by side (in tests, for instance).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "checkpoint/checkpoint.h"
#include "checkpoint/checkpointfile.h"
#include "model/checkrunparams.h"
#include "model/runparams.h"
#include "engine/engine.h"
#include "engine/lattice.h"
#include "engine/runstate.h"
#include "input/latticeimage.h"
#include "model/runconfig.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/random.h"
#include "platform/textwindow.h"
#include "platform/threadteam.h"
#include "statistics/averages.h"

namespace mc {

// What an observer of a run is shown of it, valid during the call: the record, the
// counters and the mean grain size, the configuration, the lattice (the engine's view;
// IQ for the classic readers of a box of at most 100 per side, current when the
// observer reads the lattice every step and at output steps), the output step's
// tables, where the files go, the run's thread team and text window, the request to
// end the run after the step in progress, and the boundary energy of the lattice (in
// units of kEnergyUnit, engine/bondweights.h; 0 before the engine is made).
struct RunSnapshot {
  const RunParams& params;
  const RunState& run;
  float DAVG;
  const RunConfig& config;
  BoxView lattice;        // empty before the engine is made
  bool latticeInEngine;   // the box is read through `lattice` alone, not IQ
  const Lattice& IQ;
  const AnalysisTables& analysis;
  const PathMapper& paths;
  ThreadTeam& team;
  TextWindow& window;
  std::atomic<bool>& stopRequested;
  int64_t energy;
};

// Watches a run from the engine's thread, for views and exports that must not change
// any result: told after every step (when DAVG is new) and after every output step
// (when the snapshots and the statistics of AVERAGES are complete).
class RunObserver {
 public:
  virtual ~RunObserver() = default;
  virtual void runStarted(const RunSnapshot&) {}
  virtual void stepDone(const RunSnapshot&, int32_t /*MCSTEP*/) {}
  virtual void outputDone(const RunSnapshot&, int32_t /*MCSTEP*/) {}
  virtual void runFinished(const RunSnapshot&) {}
  // The run ended on a fault (a file, say) instead of finishing.
  virtual void runAborted(const RunSnapshot&) {}
  // Whether stepDone reads the lattice IQ (views and exports do): during the steps the
  // engine's lattice is the lattice, and IQ is brought up to date after a step only
  // when an output step, a checkpoint or such an observer needs it.
  virtual bool readsLatticeEveryStep() const { return true; }
  // A checkpoint after step c.MCSTEP is being taken: the observer adds what it must
  // keep to go on as the uninterrupted run would (the grain tracking: c.trackedStep).
  // It returns the source of the tracked lattice when the checkpoint is to hold one
  // (valid until the checkpoint is written), nothing otherwise.
  virtual CellSource checkpointing(const RunSnapshot&, Checkpoint& /*c*/) { return {}; }
  // The run continues from `c`; told after runStarted, with the lattice restored.
  virtual void resumed(const RunSnapshot&, const Checkpoint& /*c*/) {}
};

struct Program {
  Program(TextWindow& w, Clock& c, std::filesystem::path root, std::optional<uint32_t> seed)
      : files(PathMapper(std::move(root))), window(w), clock(c), seeder(seed, c) {}

  RunParams params;
  Files files;
  TextWindow& window;
  Clock& clock;
  Seeder seeder;
  Lattice IQ;
  RunState run;  // the state of the run in progress (or the last one)
  // How the runs are carried out: the engine (the exact sequential step by default, or
  // the parallel engine with its boundary), the run's thread count whatever the engine
  // (it sizes `team` at run start), the seed, the checkpoint interval, the exports.
  RunConfig config;
  // The grain connectivity the desktop's command line chose; none: a research run joins
  // grains as the energy sees them (the record's default).
  std::optional<Connectivity> chosenGrainConnectivity;
  // The threads of a run: the parallel engine's steps, the grain analysis and the
  // exports' jobs all run on it. Observers see the program as const and still ask the
  // team for work, hence mutable.
  mutable ThreadTeam team;
  // The engine of the run in progress (or the last one), made at run start. Its lattice
  // is the run's; IQ (boxes of at most 100 per side) is brought up to date after a
  // step only when an output step, a checkpoint or an observer reads it.
  std::unique_ptr<Engine> engine;
  float DAVG = 0.0f;
  // The tables of an output step's section analysis and statistics, sized at run start
  // by the box: the classic 101 x 101 tables up to 100 per side, the box's largest
  // side above that.
  AnalysisTables analysis;
  // A box of at most 100 per side run the way a larger one runs: tables sized by the
  // box, and with the parallel engine every measurement and snapshot read from the
  // engine's lattice. For tests, which compare that path with the classic one.
  bool boxSizedTables = false;
  // A checkpoint the next run continues from instead of starting anew; the run
  // consumes it.
  std::optional<Checkpoint> restart;
  // The file `restart` was checked in, still mapped, and the cells' bytes inside it: a
  // checkpoint loaded without its cells takes them from there when the run continues,
  // without reading or checking the file again. The run lets go of both.
  std::shared_ptr<const MappedCheckpoint> restartFile;
  std::span<const uint8_t> restartCells;
  // A lattice read from a file that the next new run starts from instead of a random
  // structure (its box is the record's); the run lets go of it once it is in the engine.
  std::shared_ptr<const LatticeImage> initial;
  // Set from another thread to end a run after the step in progress.
  mutable std::atomic<bool> stopRequested{false};
  // Set with stopRequested when the process is ending: the run ends after the step
  // without the checkpoint of its last step, which a big lattice takes seconds to write.
  mutable std::atomic<bool> stopWithoutCheckpoint{false};
  // Told of the run's progress; not owned.
  std::vector<RunObserver*> observers;

  // What the observers are shown of the run now.
  RunSnapshot snapshot() const;
};

// Whether the run's lattice is read through the parallel engine's view rather than
// from IQ: a box beyond IQ's 100 per side (or a smaller one run that way for tests).
// Valid from run start on (the record's NX, NY and NZ are set).
inline bool latticeInEngine(const Program& prog) {
  return prog.config.parallel() &&
         (std::max({prog.params.NX, prog.params.NY, prog.params.NZ}) > kMaxExactSide ||
          prog.boxSizedTables);
}

inline RunSnapshot Program::snapshot() const {
  return {params, run, DAVG, config, engine ? engine->view() : BoxView{}, latticeInEngine(*this), IQ, analysis,
          files.paths(), team, window, stopRequested, engine ? engine->energy() : 0};
}

}  // namespace mc
