// The checks of a run's file names, made before the root or any file is created: no
// name may hold a control character, lead outside the root, name a folder (by its form,
// as it exists, or as one the run makes for another of its files), or stand for the
// same file as another name or as any other file the run writes, fixed, optional or
// per output step (two writers on one file would mix them).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/runparams.h"
#include "platform/files.h"

namespace mc {

struct FileNameProblem {
  int slot = 0;        // the FNAME slot
  std::string name;    // its text
  std::string reason;  // "leads outside the root folder", ...
};

// The files a run writes besides the classic ones and those its record names: under
// fixed program names ("run.params"), and at every output step under a name made of a
// head, the step in four digits or more, and a tail ("c:\MC\orien\lattice_", ".vti").
struct RunFiles {
  struct PerStep {
    std::string head, tail;
  };
  std::vector<std::string> fixed;
  std::vector<PerStep> perStep;
};

// The first problem among the names the run writes, or nothing. The output steps are
// those of the record: every NOUTPUT-th step up to NITER.
std::optional<FileNameProblem> checkFileNames(const RunParams& p, const PathMapper& paths,
                                              const RunFiles& others = {});

}  // namespace mc
