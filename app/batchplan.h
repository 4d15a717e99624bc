// What a headless command line asks for, built and checked top-down before anything is
// made: the run's configuration, the record it starts from and, for a continued run,
// the checkpoint. Each check is made once, here, and a refusal is worded here with the
// option names, in one line with its exit status.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/options.h"
#include "checkpoint/checkpointfile.h"
#include "input/latticefile.h"
#include "input/latticeimage.h"
#include "model/runconfig.h"
#include "model/runparams.h"
#include "platform/files.h"

namespace mc {

struct BatchPlan {
  RunConfig config;
  RunParams params;     // the record the run starts from
  bool USEDEF = false;  // the run loads the built-in table over `params`
  RunParams record;     // what the run will use, as run.params records it
  // A continued run: the checkpoint, the file it was checked in, still mapped, and its
  // cells inside it.
  std::optional<Checkpoint> restart;
  std::shared_ptr<const MappedCheckpoint> restartFile;
  std::span<const uint8_t> restartCells;
  // A continued run that is extended to more steps: the comment line run.params
  // records it with (extensionNote); "" otherwise.
  std::string extension;
  // A new run from a lattice file (--initial): the lattice, and the line run.params
  // keeps of it (the file as typed and its SHA-256).
  std::shared_ptr<const LatticeImage> initial;
  std::string initialRecord;
  // --analyse: the lattice files analysed in order instead of a run.
  std::vector<LatticeSource> analyse;
};

struct BatchRefusal {
  std::string message;
  int status = 0;
};

// The run's threads: --threads, else the CPUs the process may use.
int engineThreads(const Options& options);

// The configuration the options give a run of `record` (whose NNEIGH chooses the grains'
// connectivity when the options do not).
RunConfig configFromOptions(const Options& options, const RunParams& record);

// The plan of the run the options ask for; nothing, with the refusal, when it cannot go.
// On more than one MPI process (`processes`) a new run takes box sides up to
// kMaxProcessesSide, and its memory is checked per process (processesRefusal).
std::optional<BatchPlan> planBatch(const Options& options, const PathMapper& paths, BatchRefusal& refusal,
                                   int processes = 1);

// The same checks of a new run's record alone (the replicas check them before starting
// any): an empty message when a run with these options would start.
BatchRefusal checkBatchRecord(const Options& options);

}  // namespace mc
