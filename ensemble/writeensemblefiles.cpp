#include "ensemble/writeensemblefiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace mc {

namespace fs = std::filesystem;

std::string writeAside(const fs::path& path, std::string_view text) {
  fs::path tmp = path;
  tmp += ".part";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return "cannot write " + tmp.string() + ": " + std::strerror(errno);
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  const int err = errno;
  if (std::fclose(f) != 0 || !ok) {
    std::remove(tmp.c_str());
    return "cannot write " + tmp.string() + ": " + std::strerror(ok ? errno : err);
  }
  std::error_code ec;
  fs::rename(tmp, path, ec);
  if (ec) {
    std::remove(tmp.c_str());
    return "cannot rename " + tmp.string() + " to " + path.string() + ": " + ec.message();
  }
  return {};
}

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
    FILE* f = std::fopen(part.c_str(), "wb");
    if (!f) {
      const std::string why = std::strerror(errno);
      removeParts();
      return "cannot write " + part.string() + ": " + why;
    }
    parts.push_back(part);
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    const int err = errno;
    if (std::fclose(f) != 0 || !ok) {
      const std::string why = std::strerror(ok ? errno : err);
      removeParts();
      return "cannot write " + part.string() + ": " + why;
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
