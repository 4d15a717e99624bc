// The headless program: one calculation without windows, its text window on stdout.
#pragma once

#include <string>
#include <vector>

#include "app/batchplan.h"
#include "app/options.h"
#include "app/signalwatch.h"
#include "output/exporters.h"
#include "runner/program.h"

namespace mc {

// Runs one calculation as the options say; returns the process exit status.
// `observers` watch the run (exports, pictures); they are not owned.
// Holds back the stop signals in the calling thread and the threads it starts later,
// for the rest of the process: a batch run takes them through its SignalWatch, and a
// write to a closed standard output fails (and is reported) instead of killing the
// process by SIGPIPE, even after the watch has ended.
void blockStopSignals();

int runBatch(const Options& options, std::vector<RunObserver*> observers = {});
// The same in two parts: the run planned (and checked) by planBatch, then carried out.
int runPlanned(const Options& options, BatchPlan& plan, std::vector<RunObserver*> observers);
// The same with the stop signals taken by `watch`, made before the plan opened the
// run's inputs: a signal taken before the run starts ends it there, nothing made.
int runPlanned(const Options& options, BatchPlan& plan, std::vector<RunObserver*> observers,
               SignalWatch& watch);
// A signal taken before the run started: its line on standard error; the exit status.
int stoppedBeforeTheRun(const SignalWatch& watch);
// A refused plan's line on standard error; returns its exit status.
int failPlan(const BatchRefusal& refusal);

// The exports the configuration asks for, made from the export table with `settings`,
// in the table's order; one that cannot be made here is named on standard error and
// left out.
std::vector<Exporter> commandLineExports(const RunConfig& config, const ExportSettings& settings);

}  // namespace mc
