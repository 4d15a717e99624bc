// The file layer of the ensemble statistics: reads what buildEnsemble needs from replica
// folders (run.params, successes.csv and the run's own result files, named as its
// parameter record names them, plus the 3-D grain tables when the run wrote them), and
// writes the folder "ensemble" so that no file in it is ever half written.
// Every refusal is one line naming the folder and the file, and what is wrong.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "ensemble/buildensemble.h"
#include "ensemble/replicadata.h"
#include "ensemble/runparamsfile.h"
#include "ensemble/writeensemblefiles.h"

namespace mc {

inline constexpr const char* kSuccessesFile = "successes.csv";
inline constexpr const char* kSuccessesHeader = "step,successes";

struct ReplicaFolder {
  ReplicaData data;
  ParamsFile params;
};

// One folder, checked to be complete: every step and every output step of its record.
std::variant<ReplicaFolder, std::string> readReplicaFolder(const std::filesystem::path& dir);

// All folders, checked to share their parameters (all but the seed and those `compare`
// leaves out). With `leftOut`, a folder that does not read whole by itself (missing,
// not a replica, cut short) is left out and its message added there instead of
// refusing them all; folders that read but do not belong together are still refused.
std::variant<std::vector<ReplicaData>, std::string> readReplicaFolders(
    std::span<const std::filesystem::path> dirs, std::vector<std::string>* leftOut = nullptr,
    const ParamComparison& compare = {});

}  // namespace mc
