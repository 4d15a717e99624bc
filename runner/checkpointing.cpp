#include "runner/checkpointing.h"

#include <filesystem>
#include <system_error>

#include "checkpoint/checkpointfile.h"
#include "engine/runstart.h"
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

Checkpoint captureCheckpoint(Program& prog, int32_t completed) {
  prog.files.syncAll();
  const RunParams& p = prog.params;
  Checkpoint c;
  c.engine = EngineKind::kExact;
  c.params = p;
  c.boundary = Boundary::kClamped;
  c.MCSTEP = completed;
  c.NSUCC = prog.run.NSUCC;
  c.NOUT = prog.run.NOUT;
  c.NSTART = prog.run.NSTART;
  c.DAVG = prog.DAVG;
  c.checkpointEvery = prog.checkpointEvery;
  c.seeder = prog.seeder.state();
  c.generators = {prog.rng.state()};
  c.cells.resize(p.NX, p.NY, p.NZ, LatticeCells::widthFor(p.NQ));
  std::size_t n = 0;
  for (int32_t k = 1; k <= p.NZ; ++k)
    for (int32_t j = 1; j <= p.NY; ++j)
      for (int32_t i = 1; i <= p.NX; ++i) c.cells.set(n++, static_cast<uint32_t>(prog.IQ(i, j, k)));
  c.files = prog.files.connectedFiles();
  return c;
}

void writeRunCheckpoint(Program& prog, int32_t completed) {
  const std::vector<uint8_t> bytes = encodeCheckpoint(captureCheckpoint(prog, completed));
  const std::string name(kCheckpointFile);
  writeCheckpointFile(prog.files.paths().resolve(name, true), bytes, name);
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

void resumeRun(const Checkpoint& c, Program& prog) {
  RunState& run = prog.run;
  runStartCounters(prog.params, run);
  run.MCSTEP = c.MCSTEP;
  run.NSUCC = c.NSUCC;
  run.NOUT = c.NOUT;
  run.NSTART = c.NSTART;
  prog.DAVG = c.DAVG;
  prog.seeder.restore(c.seeder);
  if (!c.generators.empty()) prog.rng.seed(c.generators.front());
  std::size_t n = 0;
  for (int32_t k = 1; k <= c.cells.NZ; ++k)
    for (int32_t j = 1; j <= c.cells.NY; ++j)
      for (int32_t i = 1; i <= c.cells.NX; ++i)
        prog.IQ(i, j, k) = static_cast<int32_t>(c.cells.get(n++));
  for (const ConnectedFile& f : c.files) prog.files.resume(f);
}

}  // namespace mc
