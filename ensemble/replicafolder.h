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

namespace mc {

inline constexpr const char* kSuccessesFile = "successes.csv";
inline constexpr const char* kSuccessesHeader = "step,successes";
inline constexpr const char* kEnsembleFolder = "ensemble";

struct ReplicaFolder {
  ReplicaData data;
  ParamsFile params;
};

// One folder, checked to be complete: every step and every output step of its record.
std::variant<ReplicaFolder, std::string> readReplicaFolder(const std::filesystem::path& dir);

// All folders, checked to share their parameters (all but the seed).
std::variant<std::vector<ReplicaData>, std::string> readReplicaFolders(
    std::span<const std::filesystem::path> dirs);

// Writes the files into OUT/ensemble: each is written beside its place under a
// temporary name and renamed into place once all are written. "" or a message.
std::string writeEnsembleFiles(const std::filesystem::path& out,
                               std::span<const std::pair<std::string, std::string>> files);

// Writes `text` as `path` by way of a temporary file beside it; "" or a message.
std::string writeAside(const std::filesystem::path& path, std::string_view text);

}  // namespace mc
