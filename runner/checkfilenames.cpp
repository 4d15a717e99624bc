#include "runner/checkfilenames.h"

#include <array>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/snapshots.h"
#include "model/fileslots.h"
#include "topology/indexfiles.h"
#include "topology/workfile.h"

namespace mc {

namespace {

// The files every run writes under fixed names: the face snapshots, the working files,
// the two trace files of the mean grain size (never connected by name).
constexpr std::array<std::string_view, 15> kFixedFiles = {
    kFaceFileZ1, kFaceFileY1,  kFaceFileX1,  kIndexOutFile, kBoundGrnsFile,
    kGrnNumFile, kNoGrnsFile,  kSideFile,    kCornersFile,  kAveNeigFile,
    kPerimFile,  kRbyrFile,    kAvgEdgFile,  "fort.1005",   "fort.1006"};

}  // namespace

std::optional<FileNameProblem> checkFileNames(const RunParams& p, const PathMapper& paths) {
  std::vector<std::pair<std::string, std::string_view>> taken;  // key, what holds it
  for (std::string_view fixed : kFixedFiles) taken.emplace_back(*rootRelativeKey(fixed), fixed);
  for (int slot : slot::kWritten) {
    const std::string& name = p.fname(slot);
    auto problem = [&](std::string reason) {
      return FileNameProblem{slot, name, std::move(reason)};
    };
    const auto key = rootRelativeKey(name);
    if (!key) return problem("leads outside the root folder (a \"..\" climbs above it)");
    if (key->empty()) return problem("names the root folder, not a file");
    for (const auto& [other, holder] : taken)
      if (other == *key) return problem("names the same file as " + std::string(holder));
    std::error_code ec;
    if (std::filesystem::is_directory(paths.resolve(name), ec))
      return problem("names a folder, not a file");
    taken.emplace_back(*key, name);
  }
  return std::nullopt;
}

}  // namespace mc
