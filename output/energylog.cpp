#include "output/energylog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "engine/bondweights.h"
#include "platform/files.h"

namespace mc {

EnergyLog::~EnergyLog() {
  if (file_) std::fclose(file_);
}

void EnergyLog::fail() const { throw IoError(path_.string(), std::strerror(errno)); }

void EnergyLog::runStarted(const RunSnapshot& prog) {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  path_ = prog.paths.resolve(kEnergyFile, true);
  const std::filesystem::path& root = prog.paths.root();
  const int32_t after = prog.run.MCSTEP;  // the checkpoint's step; 0 for a fresh run
  std::string kept = std::string(kEnergyHeader) + "\n";
  if (after > 0) {
    // The rows of the steps before the checkpoint, as the earlier process wrote them.
    std::ifstream in(path_);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
      int step = 0;
      if (std::sscanf(line.c_str(), "%d,", &step) != 1 || step >= after) break;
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
  if (startRow_) write(after, prog.energy);
}

void EnergyLog::write(int32_t step, int64_t energy) {
  // Out at every step, so that a checkpoint (taken after the step) never runs ahead
  // of the rows on the disk when the process is killed.
  if (std::fprintf(file_, "%d,%s\n", static_cast<int>(step), energyText(energy).c_str()) < 0 ||
      std::fflush(file_) != 0)
    fail();
}

void EnergyLog::stepDone(const RunSnapshot& prog, int32_t MCSTEP) {
  if (file_) write(MCSTEP, prog.energy);
}

void EnergyLog::close() {
  if (!file_) return;
  std::FILE* f = file_;
  file_ = nullptr;
  if (std::fclose(f) != 0) fail();
}

void EnergyLog::runAborted(const RunSnapshot&) {
  // Keeps what was written; the run's own fault is the one reported.
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

}  // namespace mc
