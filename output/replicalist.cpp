/*
 * Writes and reads the list of replica folders kept in a root, and expands such roots into the
 * folders to merge. The reader has three outcomes: no list, the recorded folders, or a message.
 * expandReplicaRoots passes a directory without a list through as it is, and sorts recorded
 * folders into present and missing ones. Reading does not check that the folders exist; only the
 * expansion does.
 */
#include "output/replicalist.h"

#include <fstream>
#include <set>
#include <sstream>

#include "ensemble/runparamsfile.h"

namespace mc {

namespace fs = std::filesystem;

namespace {

constexpr const char* kHeader = "# mcgrain replica root: its replica folders, one a line";
constexpr std::size_t kListLimit = 16 << 20;

// A name the list may hold: one folder below the root, nothing that climbs or nests.
bool plainFolderName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  // Unsigned, because bytes from 0x80 up, as in UTF-8 names, would be negative in a signed char
  // and be refused as control characters.
  for (unsigned char c : name)
    if (c == '/' || c < 0x20 || c == 0x7f) return false;
  return true;
}

}  // namespace

std::string replicaListText(const std::vector<std::string>& names) {
  std::string text = std::string(kHeader) + "\n";
  for (const std::string& n : names) text += n + "\n";
  return text;
}

std::variant<std::monostate, std::vector<fs::path>, std::string> readReplicaList(const fs::path& root) {
  const fs::path file = root / kReplicaListFile;
  std::error_code ec;
  // A replica folder is a run's root, not an ensemble's: its run.params says so.
  if (!fs::is_regular_file(file, ec) || fs::exists(root / kRunParamsFile, ec)) return std::monostate{};
  if (fs::file_size(file, ec) > kListLimit) return file.string() + ": larger than 16 MiB; not a replica list";
  std::ifstream in(file, std::ios::binary);
  if (!in) return file.string() + ": cannot be read";
  std::vector<fs::path> folders;
  std::set<std::string> seen;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (!plainFolderName(line))
      return file.string() + " line " + std::to_string(number) + ": \"" + line +
             "\" is not the name of a folder in " + root.string();
    // A repeated name keeps its first place: a, b, a gives root/a, root/b.
    if (seen.insert(line).second) folders.push_back(root / line);
  }
  // getline stops alike at the end of the file and on a read error; without this test a list cut
  // short would pass for a shorter whole one.
  if (in.bad()) return file.string() + ": cannot be read";
  if (folders.empty()) return file.string() + ": records no replica";
  return folders;
}

MergeFolders expandReplicaRoots(const std::vector<fs::path>& dirs) {
  MergeFolders out;
  for (const fs::path& dir : dirs) {
    auto list = readReplicaList(dir);
    if (auto* e = std::get_if<std::string>(&list)) {
      // Folders of earlier entries stay in the result, so error must be looked at before folders
      // is used.
      out.error = *e;
      return out;
    }
    if (std::holds_alternative<std::monostate>(list)) {
      out.folders.push_back(dir);
      continue;
    }
    const auto& recorded = std::get<std::vector<fs::path>>(list);
    std::string names;
    std::size_t missing = 0;
    for (const fs::path& f : recorded) {
      std::error_code ec;
      if (fs::is_directory(f, ec)) {
        out.folders.push_back(f);
        continue;
      }
      out.missingFolders.push_back(f);
      // Only the first 20 names are spelled out, while the count and missingFolders go on: 23
      // missing give 20 names "and 3 more".
      if (++missing <= 20) names += (missing > 1 ? ", " : "") + f.filename().string();
    }
    if (missing > 20) names += " and " + std::to_string(missing - 20) + " more";
    if (missing)
      out.missing.push_back(dir.string() + ": " + std::to_string(missing) + " of the " +
                            std::to_string(recorded.size()) + " replicas it records " +
                            (missing == 1 ? "is" : "are") + " missing: " + names);
  }
  return out;
}

}  // namespace mc
