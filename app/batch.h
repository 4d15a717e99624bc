// The headless program: one calculation without windows, its text window on stdout.
#pragma once

#include <vector>

#include "app/options.h"
#include "engine/program.h"

namespace mc {

// Runs one calculation as the options say; returns the process exit status.
// `observers` watch the run (exports, pictures); they are not owned.
int runBatch(const Options& options, std::vector<RunObserver*> observers = {});

}  // namespace mc
