// How a run is carried out beside its parameter record: the engine, the box's
// boundary, the threads of every thread team of the run, the seed, the checkpoint
// interval, the exports and the grain analysis. One value per run, built once from
// the command line, a parameter file, a checkpoint or a dialog and checked here once;
// every part of the run reads its settings from it. The wording of a refusal belongs
// to the layer that knows the option or field names.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "model/boundary.h"
#include "model/connectivity.h"
#include "model/crystalsettings.h"
#include "model/enginekind.h"

namespace mc {

// Accepted thread counts.
inline constexpr int kMaxThreads = 1024;

struct RunConfig {
  EngineKind engine = EngineKind::kExact;
  Boundary boundary = Boundary::kClamped;
  int threads = 1;                 // of the engine (the parallel one), the analysis, the exports
  std::optional<uint32_t> seed;    // reproducible run; none: from the clock
  int32_t checkpointEvery = 0;     // a checkpoint after every K-th step (0: none)
  // The exports besides the classic result files, by the names of the export table's
  // rows ("images", "vtk", "grains").
  std::set<std::string, std::less<>> exports;
  Connectivity grainConnectivity = Connectivity::k6;
  CrystalSettings crystals;  // the orientation model and texture (classic: circle)
  bool grainsUncompressed = false;  // every per-grain table as plain text too
  bool vtkAscii = false;            // the lattice files as Int32 text, not compressed
  // The lattice file the run starts from (--initial FILE[:ARRAY], the file's path made
  // absolute); empty: a random start.
  std::string initial;
  int32_t grainMinVolume = 1;      // the grain statistics take grains of at least this many sites
  // The run's identity, which its root and its checkpoints carry, so that a checkpoint
  // goes on only in its own run's root; empty: the run has none (the desktop's).
  std::string runId;
  // The temperature as kT/J when the run was asked for it (the record's TEMPK derives
  // from it); run.params notes it beside the seed.
  std::optional<double> reducedTemperature;
  // The parallel engine's block side and rounds per step (0: its own); for tests.
  int32_t blockSide = 0;
  int rounds = 0;
  bool parallel() const { return engine == EngineKind::kParallel; }
  bool operator==(const RunConfig&) const = default;
};

// A run of the parallel engine on the given boundary and threads (block side 0: the
// engine's own).
inline RunConfig parallelRun(Boundary b, int threads, int32_t blockSide = 0) {
  RunConfig c;
  c.engine = EngineKind::kParallel;
  c.boundary = b;
  c.threads = threads;
  c.blockSide = blockSide;
  return c;
}

// What is wrong with a configuration, by the setting it concerns.
enum class ConfigProblem {
  kNone,
  kThreads,              // outside 1..kMaxThreads
  kCheckpointEvery,      // negative
  kPeriodicNeedsParallel,  // the exact engine keeps the clamped box
};

// The first problem of the configuration, in the order above.
ConfigProblem checkRunConfig(const RunConfig& c);

}  // namespace mc
