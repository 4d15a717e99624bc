// The checks of a run's file names, made before the root or any file is created: no
// name may hold a control character, lead outside the root, name a folder (by its form,
// as it exists, or as one the run makes for another of its files), or stand for the
// same file as another name or as one of the run's fixed files (two writers on one
// file would mix them).
#pragma once

#include <optional>
#include <string>

#include "model/runparams.h"
#include "platform/files.h"

namespace mc {

struct FileNameProblem {
  int slot = 0;        // the FNAME slot
  std::string name;    // its text
  std::string reason;  // "leads outside the root folder", ...
};

// The first problem among the names the run writes, or nothing.
std::optional<FileNameProblem> checkFileNames(const RunParams& p, const PathMapper& paths);

}  // namespace mc
