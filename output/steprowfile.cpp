/*
 * Keeps a CSV file open for appending while a run adds one row per step. start must come before
 * write, which uses the stream unchecked, and may be called again, since it drops a stream still
 * open.
 */
#include "output/steprowfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/files.h"

namespace mc {

StepRowFile::~StepRowFile() {
  if (file_) std::fclose(file_);
}

// Reads errno, so it belongs right after the call that failed.
void StepRowFile::fail() const { throw IoError(path_.string(), std::strerror(errno)); }

void StepRowFile::start(const std::filesystem::path& path, const std::filesystem::path& root,
                        std::string_view header, int32_t keepThrough) {
  abandon();
  path_ = path;
  std::string kept = std::string(header) + "\n";
  if (keepThrough >= 0) {
    // The rows of the steps before the checkpoint, as the earlier process wrote them.
    std::ifstream in(path_);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
      int step = 0;
      // Stops at the first row past the kept step, which relies on ascending steps: with
      // keepThrough 5, rows 1 to 8 leave 1 to 5. A row without a leading number ends the copy too.
      if (std::sscanf(line.c_str(), "%d,", &step) != 1 || step > keepThrough) break;
      kept += line + "\n";
    }
  }
  if (std::string e = replaceFile(path_, kept, root); !e.empty()) throw IoError(path_.string(), e);
  // Opened anew without following a link: the file was just replaced by a plain one.
  std::string problem;
  const int fd = openBeneath(root, path_, O_WRONLY | O_APPEND, 0, false, problem);
  if (fd < 0) throw IoError(path_.string(), problem);
  file_ = ::fdopen(fd, "a");
  if (!file_) {
    ::close(fd);
    fail();
  }
}

void StepRowFile::write(int32_t step, std::string_view value) {
  if (std::fprintf(file_, "%d,%.*s\n", static_cast<int>(step), static_cast<int>(value.size()), value.data()) < 0 ||
      std::fflush(file_) != 0)
    fail();
}

void StepRowFile::close() {
  if (!file_) return;
  std::FILE* f = file_;
  // Cleared before closing, because fclose gives up the stream even when it fails, and the
  // destructor would otherwise close it twice.
  file_ = nullptr;
  if (std::fclose(f) != 0) fail();
}

void StepRowFile::abandon() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

}  // namespace mc
