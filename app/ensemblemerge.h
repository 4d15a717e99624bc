// The ensemble statistics of replica folders on disk: reads and checks the folders,
// builds the tables and writes OUT/ensemble (CSV files and, when a picture maker is
// given, growth.png), all or nothing. Used by --merge and after --replicas.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "ensemble/buildensemble.h"

namespace mc {

// The PNG bytes of the growth picture of an ensemble, or nothing when it cannot be drawn.
using GrowthPicture = std::function<std::optional<std::string>(const Ensemble&)>;

// "n = 0.454 ± 0.002 (steps 100-200)", the digits as the run view gives them.
std::string exponentCaption(const Ensemble& e);

// Returns the exit status: 0 when the files are written, 1 with a message on standard
// error when the folders cannot be merged or the files cannot be written. Without a
// picture maker, growth.png is left out with a message. Unless the caller already holds
// it (`rootLocked`), the output root's lock is taken before anything is written there,
// so that two merges, or a merge and a run, never write one root at once; a root in
// use ends the merge with 4 (the folders are read and checked first, making nothing).
// A replica root among `dirs` (one that --replicas or the scheduler script set up)
// stands for the replicas it records; one of them missing refuses the merge, naming
// them. With `completeOnly` the replicas that are missing or incomplete are left out
// instead, each named on standard error.
int mergeReplicas(std::span<const std::filesystem::path> dirs, const std::filesystem::path& out,
                  std::optional<FitWindow> window, const GrowthPicture& picture,
                  bool rootLocked = false, bool completeOnly = false);

}  // namespace mc
