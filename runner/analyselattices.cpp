/*
 * Analyses stored lattices as if each were an output step of one run, without making any
 * simulation step. analyseLattices() wraps analyseAll(), which sets up the program and engine
 * once, then reads, checks, loads, measures and writes out the files in the order given. The files
 * share that engine and its tables, so each lattice must match the box and orientation range in
 * the parameters. An error ends the loop at that file, and the observers are told before it
 * reaches the caller.
 */
#include "runner/analyselattices.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>

#include "engine/runstart.h"
#include "platform/freeform.h"
#include "model/memorymodel.h"
#include "runner/outputstep.h"
#include "runner/runstepper.h"

namespace mc {

namespace {

void writeText(TextWindow& w, const std::string& text) {
  Record rec;
  rec.text(text);
  w.writeLine(rec.view());
}

void analyseAll(Program& prog, const std::vector<LatticeSource>& files) {
  RunParams& params = prog.params;
  RunState& run = prog.run;
  run = RunState{};
  prog.team.resize(prog.config.threads);
  prepareRun(prog);
  // The box is copied to prog.IQ only if its longest side is within kMaxExactSide; one longer side
  // is enough to rule it out.
  const bool inIQ = std::max({params.NX, params.NY, params.NZ}) <= kMaxExactSide;
  const bool fromEngine = latticeInEngine(prog);
  sizeRunTables(prog);
  Engine& engine = makeRunEngine(prog);
  runStartCounters(params, run);
  const int32_t maxSide = prog.config.parallel() ? kMaxParallelSide : kMaxExactSide;
  for (std::size_t n = 0; n < files.size(); ++n) {
    const std::string name = files[n].file.string();
    LatticeFile f;
    try {
      f = readLatticeFile(files[n], maxSide);
    } catch (const LatticeFormatError& e) {
      // Rethrown as an IoError so that the message carries the name of the file.
      throw IoError(name, e.what());
    }
    const LatticeImage& im = f.image;
    if (im.NX != params.NX || im.NY != params.NY || im.NZ != params.NZ)
      throw std::invalid_argument(name + ": its lattice is " + std::to_string(im.NX) + " x " + std::to_string(im.NY) +
                                  " x " + std::to_string(im.NZ) + ", the box " + std::to_string(params.NX) + " x " +
                                  std::to_string(params.NY) + " x " + std::to_string(params.NZ));
    if (im.lowest < 1 || im.highest > params.NQ)
      throw std::invalid_argument(name + ": its lattice holds orientations outside 1.." + std::to_string(params.NQ));
    engine.restore(params, run,
                   [&](int32_t k, std::span<int32_t> plane) {
                     const auto sites = static_cast<std::ptrdiff_t>(plane.size());
                     // k starts at 1: with 12 sites to a plane, k=2 copies cells 12 to 23.
                     const auto from = im.cells.begin() + sites * (k - 1);
                     std::copy(from, from + sites, plane.begin());
                   },
                   {});
    if (inIQ) engine.copyTo(prog.IQ);
    // Told only once the first lattice is loaded, so that the snapshot can show it.
    if (n == 0)
      for (RunObserver* o : prog.observers) o->runStarted(prog.snapshot());
    // A file without a step counts as step 0, so several such files are all reported as step 0.
    run.MCSTEP = im.step.value_or(0);
    writeText(prog.window, "Analysing " + name + " as step " + std::to_string(run.MCSTEP));
    engine.measureGrainSize(run.MCSTEP, params, prog.DAVG, prog.files);
    for (RunObserver* o : prog.observers) o->stepDone(prog.snapshot(), run.MCSTEP);
    ++run.NOUT;
    run.NSTART = run.MCSTEP;  // this step's analysis alone, whatever came before it
    writeOutputStep(prog, fromEngine);
    for (RunObserver* o : prog.observers) o->outputDone(prog.snapshot(), run.MCSTEP);
    // Flushed after each file, so that results already written do not wait on a later file that
    // may fail.
    prog.files.flushAll();
  }
  prog.files.flushAll();
  for (RunObserver* o : prog.observers) o->runFinished(prog.snapshot());
}

}  // namespace

void analyseLattices(Program& prog, const std::vector<LatticeSource>& files) {
  try {
    analyseAll(prog, files);
  } catch (...) {
    tellRunAborted(prog);
    throw;
  }
}

}  // namespace mc
