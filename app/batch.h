// The headless program: one calculation without windows, its text window on stdout.
#pragma once

#include "app/options.h"

namespace mc {

// Runs one calculation as the options say; returns the process exit status.
int runBatch(const Options& options);

}  // namespace mc
