// Every file a run writes besides the classic ones and those its record names, as one
// list for the name checks made before anything is made: the root's lock, the exports
// the configuration asks for, the checkpoint when it keeps one, and what a recorded
// run (batch, research) or a replica of an ensemble keeps beside its result files.
#pragma once

#include "model/runconfig.h"
#include "model/runparams.h"
#include "runner/checkfilenames.h"

namespace mc {

struct RunFileKinds {
  bool record = false;         // run.params
  bool successes = false;      // successes.csv (headless runs)
  bool energy = false;         // MC/energy.csv (batch and research runs)
  bool identity = false;       // run.id (headless runs)
  bool replicaReport = false;  // the report a replica's standard output goes to
  bool allExports = false;     // every export, whether asked for now or not (the desktop
                               // can switch them on during the run)
};

// The name a replica's standard output and standard error are kept under, in its folder.
inline constexpr const char* kReplicaReportFile = "report.txt";

RunFiles runFiles(const RunParams& p, const RunConfig& c, const RunFileKinds& kinds);

}  // namespace mc
