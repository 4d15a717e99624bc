// Range checks of a run's parameters and plane positions, made before anything is
// written; the batch run and the dialogs give the same messages.
#pragma once

#include <string>

#include "model/runparams.h"

namespace mc {

// Empty when the record can run; otherwise a one-line message that names the field,
// its value and the accepted range.
std::string checkRunParams(const RunParams& p);

// The further limits of the parallel engine (orientations in 16-bit cells); "" or a
// one-line message like those above.
std::string checkParallelRun(const RunParams& p);

}  // namespace mc
