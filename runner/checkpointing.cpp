#include "runner/checkpointing.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>
#include <system_error>

#include "checkpoint/checkpointfile.h"
#include "engine/runstart.h"
#include "model/checkrunparams.h"
#include "engine/snapshots.h"
#include "model/units.h"
#include "topology/indexfiles.h"

namespace mc {

namespace {

// The name the record connects on `unit`, or "" for a unit that never stays connected.
std::string expectedName(int32_t u, const RunParams& p) {
  switch (u) {
    case unit::kMeanGrainSize: return p.fname(9);
    case unit::kGridIndex: return p.fname(4);
    case unit::kIndexOut: return std::string(kIndexOutFile);
    case unit::kPerimeter: return p.fname(5);
    case unit::kGsDist: return p.fname(16);
    case unit::kNoSides: return p.fname(6);
    case unit::kFaceZ1: return std::string(kFaceFileZ1);
    case unit::kFaceY1: return std::string(kFaceFileY1);
    case unit::kFaceX1: return std::string(kFaceFileX1);
    case unit::kTrace1:
    case unit::kTrace2: return "fort." + std::to_string(u);
    default: return {};
  }
}

}  // namespace

namespace {

// Everything but the cells' bytes (the box and width are set) and the tracked lattice,
// whose source, when there is one, goes to `tracked`.
Checkpoint checkpointState(Program& prog, int32_t completed, CellSource& tracked) {
  prog.files.syncAll();
  const RunParams& p = prog.params;
  Checkpoint c;
  c.engine = prog.config.engine;
  c.params = p;
  c.boundary = prog.config.boundary;
  c.MCSTEP = completed;
  c.NSUCC = prog.run.NSUCC;
  c.NOUT = prog.run.NOUT;
  c.NSTART = prog.run.NSTART;
  c.DAVG = prog.DAVG;
  c.checkpointEvery = prog.config.checkpointEvery;
  c.runId = prog.config.runId;
  c.crystals = prog.config.crystals;
  c.seeder = prog.seeder.state();
  // The parallel engine's streams come from the seeder's pair of each step and the
  // block index alone; only the exact engine carries a generator from step to step.
  c.generators = prog.engine->generators();
  c.cells.NX = p.NX;
  c.cells.NY = p.NY;
  c.cells.NZ = p.NZ;
  c.cells.width = LatticeCells::widthFor(p.NQ);
  c.files = prog.files.connectedFiles();
  c.recordsExports = true;
  c.exports.assign(prog.config.exports.begin(), prog.config.exports.end());
  c.grainConnectivity = static_cast<int32_t>(prog.config.grainConnectivity);
  c.grainMinVolume = prog.config.grainMinVolume;
  c.grainsUncompressed = prog.config.grainsUncompressed;
  c.vtkAscii = prog.config.vtkAscii;
  c.recordsForms = c.grainMinVolume != 1 || c.grainsUncompressed || prog.config.exports.contains("vtk");
  const RunSnapshot view = prog.snapshot();
  for (RunObserver* o : prog.observers)
    if (CellSource source = o->checkpointing(view, c)) tracked = std::move(source);
  return c;
}

// The box, row by row (X fastest, then Y, then Z), in the byte form of LatticeCells.
template <class Site>
void sendRows(const Program& prog, uint8_t width, const ByteSink& sink, Site site) {
  const RunParams& p = prog.params;
  std::vector<uint8_t> row(static_cast<std::size_t>(p.NX) * width);
  for (int32_t k = 1; k <= p.NZ; ++k)
    for (int32_t j = 1; j <= p.NY; ++j) {
      uint8_t* b = row.data();
      for (int32_t i = 1; i <= p.NX; ++i) {
        const auto q = static_cast<uint32_t>(site(i, j, k));
        for (int n = 0; n < width; ++n) *b++ = static_cast<uint8_t>(q >> (8 * n));
      }
      sink(row);
    }
}

void sendCells(const Program& prog, uint8_t width, const ByteSink& sink) {
  sendRows(prog, width, sink, prog.engine->view());
}

// The value of cell n of `bytes` in the byte form of LatticeCells. The cells were
// checked when the checkpoint was decoded; one outside 1..NQ now means that the file's
// pages changed since (written over in place), and it never reaches the lattice.
uint32_t cellAt(std::span<const uint8_t> bytes, uint8_t width, std::size_t n, uint32_t NQ, uint32_t lowest) {
  const uint8_t* b = bytes.data() + n * width;
  uint32_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = (v << 8) | b[i];
  if (v < lowest || v > NQ)
    throw CheckpointError("changed since it was checked: a lattice site holds orientation " +
                          std::to_string(v));
  return v;
}

// Writes the box cells into the engine of the run, with its generators' states.
// `planeDone` is told the bytes read so far after every plane.
using PlaneDone = std::function<void(std::size_t)>;

void restoreLattice(const Checkpoint& c, std::span<const uint8_t> bytes, Program& prog,
                    const PlaneDone& planeDone = {}) {
  const auto NQ = static_cast<uint32_t>(c.params.NQ);
  const uint32_t lowest = c.crystals.particles.any() ? 0 : 1;  // 0: a particle
  const std::size_t perPlane = static_cast<std::size_t>(c.cells.NX) * static_cast<std::size_t>(c.cells.NY);
  prog.engine->restore(prog.params, prog.run,
                       [&](int32_t k, std::span<int32_t> plane) {
                         std::size_t n = perPlane * static_cast<std::size_t>(k - 1);
                         for (int32_t& v : plane) v = static_cast<int32_t>(cellAt(bytes, c.cells.width, n++, NQ, lowest));
                         if (planeDone) planeDone(n * c.cells.width);
                       },
                       c.generators);
}

}  // namespace

Checkpoint captureCheckpoint(Program& prog, int32_t completed) {
  CellSource tracked;
  Checkpoint c = checkpointState(prog, completed, tracked);
  if (tracked)
    tracked([&](std::span<const uint8_t> piece) {
      c.trackedCells.insert(c.trackedCells.end(), piece.begin(), piece.end());
    });
  c.cells.bytes.reserve(c.cells.count() * c.cells.width);
  sendCells(prog, c.cells.width, [&](std::span<const uint8_t> piece) {
    c.cells.bytes.insert(c.cells.bytes.end(), piece.begin(), piece.end());
  });
  return c;
}

void writeRunCheckpoint(Program& prog, int32_t completed) {
  CellSource tracked;
  const Checkpoint c = checkpointState(prog, completed, tracked);
  const std::string name(kCheckpointFile);
  writeCheckpointFile(
      prog.files.paths().resolve(name, true),
      [&](const ByteSink& sink) {
        encodeCheckpointTo(
            c, [&](const ByteSink& cells) { sendCells(prog, c.cells.width, cells); }, sink, tracked);
      },
      name, prog.files.paths().root());
}

std::string checkpointFilesProblem(const Checkpoint& c, const PathMapper& paths) {
  RunParams p = c.params;
  setIntegerForms(p);
  for (const ConnectedFile& f : c.files) {
    const std::string expected = expectedName(f.unit, p);
    if (expected.empty())
      return "records a file on unit " + std::to_string(f.unit) + " (" + f.name +
             "), which no run keeps connected";
    if (f.name != expected)
      return "records " + f.name + " on unit " + std::to_string(f.unit) +
             ", where its parameters connect " + expected;
    if (!f.written && f.length == 0) continue;  // connected, still as an earlier execution left it
    std::error_code ec;
    const std::filesystem::path path = paths.resolve(f.name);
    const auto size = std::filesystem::file_size(path, ec);
    if (ec)
      return "records " + std::to_string(f.length) + " bytes of " + f.name +
             ", which cannot be found (" + ec.message() + ")";
    if (size < f.length)
      return "records " + std::to_string(f.length) + " bytes of " + f.name +
             ", which holds only " + std::to_string(size);
  }
  return {};
}

void extendCheckpoint(Checkpoint& c, const RunParams& longer) {
  for (ConnectedFile& f : c.files)
    if (f.unit == unit::kIndexOut) {
      f.length = 0;
      f.written = false;
    }
  c.params = longer;
}

void resumeRun(const Checkpoint& c, Program& prog) {
  RunState& run = prog.run;
  runStartCounters(prog.params, run);
  run.MCSTEP = c.MCSTEP;
  run.NSUCC = c.NSUCC;
  run.NOUT = c.NOUT;
  run.NSTART = c.NSTART;
  prog.DAVG = c.DAVG;
  prog.seeder.restore(c.seeder);
  const std::size_t cellBytes = c.cells.count() * c.cells.width;
  if (c.cells.bytes.size() == cellBytes) {
    restoreLattice(c, c.cells.bytes, prog);  // decoded and checked with its cells
  } else {
    // Loaded without its cells: they come straight from the pages of the file they were
    // checked in, each plane's pages given back once restored.
    if (!prog.restartFile || prog.restartCells.size() != cellBytes)
      throw std::logic_error("a run continued from a checkpoint without its cells");
    const std::shared_ptr<const MappedCheckpoint> file = std::exchange(prog.restartFile, nullptr);
    const std::span<const uint8_t> cells = std::exchange(prog.restartCells, {});
    const auto start = static_cast<std::size_t>(cells.data() - file->bytes().data());
    std::size_t released = 0;
    try {
      restoreLattice(c, cells, prog, [&](std::size_t done) {
        file->release(released, start + done);
        released = start + done;
      });
    } catch (const CheckpointError& e) {
      throw IoError(file->name(), e.what());
    }
  }
  for (const ConnectedFile& f : c.files) prog.files.resume(f);
}

}  // namespace mc
