// A fresh, empty folder for one test, removed afterwards.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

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

// Makes `file` a device that refuses every write with "No space left on device" (the
// system's full device, 1:7), for tests of a full disk: a device node, not a link, since
// the program follows no link below its root. False where nodes cannot be made or
// opened (no privilege, a nodev file system): the caller skips.
inline bool makeFullDevice(const std::filesystem::path& file) {
  if (::mknod(file.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) return false;
  const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    std::filesystem::remove(file);
    return false;
  }
  ::close(fd);
  return true;
}

}  // namespace mc::testing
