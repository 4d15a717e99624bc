#include "runner/checkfilenames.h"

#include <array>
#include <charconv>
#include <cstdio>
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

// A file written at every output step, by the keys of its head and tail.
struct StepKeys {
  const RunFiles::PerStep* files;
  std::string head, tail;  // "mc/orien/lattice_", ".vti"
};

// The output step whose file of `s` the key names, or nothing: the key is the head,
// the step in four digits or more (no leading zero beyond four) and the tail, and the
// step is one the record writes at.
std::optional<int32_t> outputStepNamed(const StepKeys& s, const std::string& key, int32_t NOUTPUT,
                                       int32_t NITER) {
  if (key.size() < s.head.size() + 4 + s.tail.size()) return std::nullopt;
  if (key.compare(0, s.head.size(), s.head) != 0) return std::nullopt;
  if (key.compare(key.size() - s.tail.size(), s.tail.size(), s.tail) != 0) return std::nullopt;
  const std::string_view digits(key.data() + s.head.size(), key.size() - s.head.size() - s.tail.size());
  int32_t step = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), step);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  char shown[16];
  std::snprintf(shown, sizeof shown, "%04d", static_cast<int>(step));
  if (digits != shown) return std::nullopt;
  if (NOUTPUT < 1 || step < 1 || step > NITER || step % NOUTPUT != 0) return std::nullopt;
  return step;
}

}  // namespace

std::optional<FileNameProblem> checkFileNames(const RunParams& p, const PathMapper& paths,
                                              const RunFiles& others) {
  std::vector<std::pair<std::string, std::string_view>> taken;  // key, what holds it
  for (std::string_view fixed : kFixedFiles) taken.emplace_back(*rootRelativeKey(fixed), fixed);
  for (const std::string& fixed : others.fixed)
    if (const auto key = rootRelativeKey(fixed)) taken.emplace_back(*key, fixed);
  std::vector<StepKeys> perStep;
  for (const RunFiles::PerStep& s : others.perStep) {
    const auto head = rootRelativeKey(s.head + "0000" + s.tail);
    if (!head) continue;
    // The key of the step-0000 name, cut around its step: keys are made per component,
    // and the step stands inside the last one.
    const std::size_t at = head->size() - s.tail.size() - 4;
    perStep.push_back({&s, head->substr(0, at), head->substr(at + 4)});
  }
  const int32_t NOUTPUT = integerForm(p.param(kNOUTPUT));
  const int32_t NITER = integerForm(p.param(kNITER));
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
    for (const StepKeys& s : perStep) {
      if (const auto step = outputStepNamed(s, *key, NOUTPUT, NITER)) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%04d", static_cast<int>(*step));
        return problem("names the same file as " + s.files->head + digits + s.files->tail +
                       ", which the run writes at step " + std::to_string(*step));
      }
      if (holds(*key, s.head + "0000" + s.tail))
        return problem("names a folder, the one that holds " + s.files->head + "NNNN" + s.files->tail);
    }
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
