#include "ensemble/writeensemblefiles.h"

#include <vector>

#include "platform/files.h"

namespace mc {

namespace fs = std::filesystem;

std::string writeEnsembleFiles(const fs::path& out,
                               std::span<const std::pair<std::string, std::string>> files) {
  const fs::path dir = out / kEnsembleFolder;
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (!fs::is_directory(dir)) return "cannot make the folder " + dir.string() + (ec ? ": " + ec.message() : "");
  // All texts go to disk under temporary names first; only then are they renamed, so a
  // failure leaves the folder as it was (apart from the temporary files, removed).
  std::vector<fs::path> parts;
  auto removeParts = [&] {
    for (const auto& p : parts) fs::remove(p, ec);
  };
  for (const auto& [name, text] : files) {
    fs::path part = dir / (name + ".part");
    parts.push_back(part);
    if (std::string why = writeFileWhole(part, text, out); !why.empty()) {
      removeParts();
      return part.string() + ": " + why;
    }
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    fs::rename(parts[i], dir / files[i].first, ec);
    if (ec) {
      const std::string why = ec.message();
      removeParts();
      return "cannot rename " + parts[i].string() + ": " + why;
    }
  }
  return {};
}

}  // namespace mc
