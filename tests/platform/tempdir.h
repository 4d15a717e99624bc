// A fresh, empty folder for one test, removed afterwards.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <iterator>
#include <random>
#include <string>

namespace mc::testing {

class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() /
            ("mcgrain-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void spit(const std::filesystem::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// Every entry below a folder with the size of each file, for "nothing changed" checks.
inline std::map<std::string, std::uintmax_t> treeOf(const std::filesystem::path& dir) {
  std::map<std::string, std::uintmax_t> tree;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    tree[std::filesystem::relative(e.path(), dir).string()] = e.is_regular_file() ? e.file_size() : 0;
  return tree;
}

}  // namespace mc::testing
