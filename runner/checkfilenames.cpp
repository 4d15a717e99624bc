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

// The first control character of a name (below 0x20, or 0x7f), or nothing. Such a
// character would end or break the name's line in run.params and in every report.
std::optional<unsigned char> controlCharacter(std::string_view name) {
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F) return c;
  return std::nullopt;
}

std::string hexByte(unsigned char c) {
  static constexpr char kHex[] = "0123456789abcdef";
  return std::string("\\x") + kHex[c >> 4] + kHex[c & 15];
}

// True when the name's last component is a folder by its form alone: it ends in a
// separator, or in "." or "..".
bool endsAsFolder(std::string_view name) {
  if (name.empty()) return false;
  const char last = name.back();
  if (last == '\\' || last == '/') return true;
  const auto sep = name.find_last_of("\\/:");
  const std::string_view tail = sep == std::string_view::npos ? name : name.substr(sep + 1);
  return tail == "." || tail == "..";
}

// True when `folder` is one of the folders on the way to `file` (keys both).
bool holds(const std::string& folder, const std::string& file) {
  return file.size() > folder.size() && file.compare(0, folder.size(), folder) == 0 &&
         file[folder.size()] == '/';
}

}  // namespace

std::optional<FileNameProblem> checkFileNames(const RunParams& p, const PathMapper& paths) {
  std::vector<std::pair<std::string, std::string_view>> taken;  // key, what holds it
  for (std::string_view fixed : kFixedFiles) taken.emplace_back(*rootRelativeKey(fixed), fixed);
  for (int slot : slot::kWritten) {
    const std::string& name = p.fname(slot);
    auto problem = [&](std::string reason) {
      return FileNameProblem{slot, name, std::move(reason)};
    };
    if (const auto c = controlCharacter(name))
      return problem("holds the control character " + hexByte(*c) +
                     ": a file name may hold printable characters only (none below 0x20 "
                     "nor 0x7f)");
    const auto key = rootRelativeKey(name);
    if (!key) return problem("leads outside the root folder (a \"..\" climbs above it)");
    if (key->empty()) return problem("names the root folder, not a file");
    if (endsAsFolder(name))
      return problem("names a folder, not a file (it ends in a separator, \".\" or \"..\")");
    for (const auto& [other, holder] : taken)
      if (other == *key) return problem("names the same file as " + std::string(holder));
    std::error_code ec;
    if (std::filesystem::is_directory(paths.resolve(name), ec))
      return problem("names a folder, not a file");
    // A folder the run will make for another of its files, or a file below one.
    for (const auto& [other, holder] : taken) {
      if (holds(*key, other))
        return problem("names a folder, the one that holds " + std::string(holder));
      if (holds(other, *key))
        return problem("is below " + std::string(holder) + ", which is a file");
    }
    taken.emplace_back(*key, name);
  }
  return std::nullopt;
}

}  // namespace mc
