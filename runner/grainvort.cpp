#include "runner/grainvort.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "engine/snapshots.h"
#include "model/checkrunparams.h"
#include "model/reducedtemperature.h"
#include "runner/checkpointing.h"
#include "runner/orientationsfile.h"
#include "runner/outputstep.h"
#include "runner/runstepper.h"
#include "statistics/averages.h"

namespace mc {

namespace {

constexpr std::string_view kBanner[6] = {
    "           THE 3D MONTE CARLO           ",
    "               SIMULATION               ",
    "                PROGRAM                 ",
    "                                     ",
    "        mcgrain developers, version 1.1     ",
    "          the mcgrain project           "};

int32_t secondsOfDay(const TimeOfDay& t) { return 3600 * t.h + 60 * t.m + t.s; }

void writeTimeNow(TextWindow& w, const TimeOfDay& t) {
  Record rec;
  rec.text("The time now is:").integer(t.h).text(":").integer(t.m).text(":").integer(t.s);
  w.writeLine(rec.view());
}

void writeText(TextWindow& w, std::string_view text) {
  Record rec;
  rec.text(text);
  w.writeLine(rec.view());
}

}  // namespace

namespace {

void runAll(bool USEDEF, Program& prog) {
  RunParams& params = prog.params;
  RunState& run = prog.run;
  TextWindow& window = prog.window;
  run = RunState{};
  prog.team.resize(prog.config.threads);

  const TimeOfDay start = prog.clock.timeOfDay();
  run.ITIME0 = secondsOfDay(start);
  for (std::string_view line : kBanner) writeText(window, line);
  // A continued run takes its record from the checkpoint.
  std::optional<Checkpoint> resume = std::exchange(prog.restart, std::nullopt);
  if (resume)
    params = resume->params;
  else if (USEDEF)
    loadBuiltinTable(params);

  prepareRun(prog);
  // A box beyond IQ lives in the parallel engine alone and is measured, written and
  // analysed there, with the output step's tables sized by its largest section.
  const bool inIQ = std::max({params.NX, params.NY, params.NZ}) <= kMaxExactSide;
  const bool fromEngine = latticeInEngine(prog);
  // Refused before anything large is made.
  if (resume) {
    if (resume->engine != prog.config.engine || resume->boundary != prog.config.boundary)
      throw std::invalid_argument("the run cannot start: the checkpoint holds a run of the " +
                                  engineName(resume->engine) + " engine on a " +
                                  boundaryName(resume->boundary) + " box");
  }
  sizeRunTables(prog);

  writeTimeNow(window, start);
  writeText(window, "");
  writeText(window, "Depending on the problem size and processor speed,");
  writeText(window, "each iteraton may take a few minutes.");
  writeText(window, "kT/J = " + reducedTemperatureText(reducedTemperature(params)));

  // Crystal orientations and particles are drawn from a seed of their own, fixed here once per run
  // (a checkpoint keeps it) from the run's seed or, without one, from the clock.
  if (resume)
    prog.config.crystals = resume->crystals;
  else
    drawCrystalSeed(prog);
  Engine& engine = makeRunEngine(prog);
  writeOrientationsFile(prog);
  if (resume) {
    resumeRun(*resume, prog);
    // The cells are in the lattice now; a copy of them would only double the memory.
    std::vector<uint8_t>().swap(resume->cells.bytes);
  } else {
    startNewRun(prog);
  }
  if (inIQ) engine.copyTo(prog.IQ);
  for (RunObserver* o : prog.observers) o->runStarted(prog.snapshot());
  if (resume) {
    for (RunObserver* o : prog.observers) o->resumed(prog.snapshot(), *resume);
    std::vector<uint8_t>().swap(resume->trackedCells);
  }

  writeText(window, "");
  if (resume) {
    Record rec;
    rec.text("Continued from the checkpoint after step").integer(resume->MCSTEP);
    window.writeLine(rec.view());
  }
  {
    Record rec;
    rec.text("       Mcstep").text("    Cumulative successful");
    window.writeLine(rec.view());
  }
  writeText(window, "                    reorientations");

  Record rec;
  int32_t checkpointed = 0;  // the step of the last checkpoint this run wrote
  for (run.MCSTEP = resume ? resume->MCSTEP + 1 : 1; run.MCSTEP <= params.NITER; ++run.MCSTEP) {
    if (prog.stopRequested.load()) {
      // A run that keeps checkpoints keeps the steps it has done, unless the process is
      // ending and cannot wait for it.
      if (prog.config.checkpointEvery > 0 && run.MCSTEP > 1 && run.MCSTEP - 1 != checkpointed &&
          !prog.stopWithoutCheckpoint.load()) {
        writeRunCheckpoint(prog, run.MCSTEP - 1);
      }
      run.stopped = true;
      break;
    }
    rec.clear().integer(run.MCSTEP).integer(run.NSUCC);
    window.writeLine(rec.view());

    const int32_t NOUTPUT = integerForm(params.param(kNOUTPUT));
    const bool outputStep = NOUTPUT >= 1 && run.MCSTEP % NOUTPUT == 0;
    const bool checkpointStep = checkpointDue(prog.config.checkpointEvery, run.MCSTEP);
    stepRun(prog);
    engine.measureGrainSize(run.MCSTEP, params, prog.DAVG, prog.files);
    // During the steps the engine's lattice is the lattice; IQ is brought up to date
    // only when something reads it.
    bool watched = false;
    for (const RunObserver* o : prog.observers) watched = watched || o->readsLatticeEveryStep();
    if (inIQ && (outputStep || checkpointStep || watched)) engine.copyTo(prog.IQ);
    for (RunObserver* o : prog.observers) o->stepDone(prog.snapshot(), run.MCSTEP);

    if (outputStep) {
      ++run.NOUT;
      writeOutputStep(prog, fromEngine);
      for (RunObserver* o : prog.observers) o->outputDone(prog.snapshot(), run.MCSTEP);
    }
    prog.files.flushAll();
    if (checkpointStep) {
      writeRunCheckpoint(prog, run.MCSTEP);
      checkpointed = run.MCSTEP;
    }
  }

  // A run that keeps checkpoints ends on one, whatever its interval, so that it can be
  // extended to more steps.
  if (!run.stopped && prog.config.checkpointEvery > 0 && params.NITER > (resume ? resume->MCSTEP : 0) &&
      checkpointed != params.NITER)
    writeRunCheckpoint(prog, params.NITER);
  if (inIQ) engine.copyTo(prog.IQ);
  if (run.stopped) {
    writeText(window, "Run stopped after step " + std::to_string(run.MCSTEP - 1) + ".");
  } else {
    writeText(window, "Monte Caro Simulation Finished.");
  }
  const TimeOfDay end = prog.clock.timeOfDay();
  writeTimeNow(window, end);
  int32_t E = secondsOfDay(end) - run.ITIME0;
  if (E < 0) E += 86400;
  rec.clear().text("The Time taken is :").integer(E / 3600).text(":").integer((E / 60) % 60)
      .text(":").integer(E % 60);
  window.writeLine(rec.view());
  prog.files.flushAll();
  for (RunObserver* o : prog.observers) o->runFinished(prog.snapshot());
}

}  // namespace

void GRAINVORT(bool USEDEF, Program& prog) {
  try {
    runAll(USEDEF, prog);
  } catch (...) {
    // Views and exports learn that the run is over; the fault goes on to the caller.
    tellRunAborted(prog);
    throw;
  }
}

}  // namespace mc
