// Writing the folder "ensemble" so that no file in it is ever half written: every text
// goes to disk under a temporary name beside its place first and is renamed into place
// only when all are written; on a failure the temporary files are removed again.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace mc {

inline constexpr const char* kEnsembleFolder = "ensemble";

// Writes the files into OUT/ensemble: each is written beside its place under a
// temporary name and renamed into place once all are written. "" or a message.
std::string writeEnsembleFiles(const std::filesystem::path& out,
                               std::span<const std::pair<std::string, std::string>> files);

}  // namespace mc
