// The headless program: one calculation without windows, its text window on stdout.
#pragma once

#include <string>
#include <vector>

#include "app/options.h"
#include "output/exporters.h"
#include "runner/program.h"

namespace mc {

// Runs one calculation as the options say; returns the process exit status.
// `observers` watch the run (exports, pictures); they are not owned.
// Holds back interrupt and termination signals in the calling thread and the threads it
// starts later, so that a batch run can take them and end after its current step. Call
// it before starting threads of one's own (the run's observers, say).
void blockStopSignals();

// The threads a parallel-engine run takes: --threads, else every core.
int engineThreads(const Options& options);

int runBatch(const Options& options, std::vector<RunObserver*> observers = {});

// The exports the options ask for, made from the export table with `settings`, in the
// table's order; one that cannot be made here is named on standard error and left out.
std::vector<Exporter> commandLineExports(const Options& options, const ExportSettings& settings);

// The checks runBatch makes of the record before it writes anything: no message when a
// run with these options would start, else its one-line message and exit status.
struct BatchCheck {
  std::string message;
  int status = 0;
};
BatchCheck checkBatchRecord(const Options& options);

}  // namespace mc
