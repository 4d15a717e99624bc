// The record a replica root keeps of its replicas: `replicas.txt`, the folder names of
// the ensemble one a line, written when the ensemble is set up (before any replica
// runs), so that a merge of the root can tell a replica that is missing from one never
// asked for. The list holds plain folder names below the root, without duplicates.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace mc {

inline constexpr const char* kReplicaListFile = "replicas.txt";

// The file's text for these folder names.
std::string replicaListText(const std::vector<std::string>& names);

// The folders `root` records (root / name, in the order of the list), nothing when
// `root` holds no list, or a one-line message naming the file and what is wrong.
std::variant<std::monostate, std::vector<std::filesystem::path>, std::string> readReplicaList(
    const std::filesystem::path& root);

// The merge's folders: each replica root among `dirs` replaced by the folders it records.
struct MergeFolders {
  std::vector<std::filesystem::path> folders;
  // Per replica root, the recorded folders that are not there: "ROOT: 2 of the 5
  // replicas it records are missing: replica-002, replica-004".
  std::vector<std::string> missing;
  std::vector<std::filesystem::path> missingFolders;
  std::string error;  // a list that cannot be read
};
MergeFolders expandReplicaRoots(const std::vector<std::filesystem::path>& dirs);

}  // namespace mc
